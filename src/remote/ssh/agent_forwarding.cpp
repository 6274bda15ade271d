#include "remote/ssh/agent_forwarding.hpp"

#include <fcntl.h>

#include "core/log.hpp"
#include "remote/ssh/ssh_agent.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {
// Each program on the server that uses the agent holds one link; more than this at once is not a user.
constexpr std::size_t kMaxLinks = 32;
}  // namespace

AgentForwarding::AgentForwarding(ssh_session session, ssh_event event, std::string agent_socket)
    : agent_socket_(std::move(agent_socket)), links_(session, event, "[agent forwarding]", kMaxLinks) {}

ssh_channel AgentForwarding::open() {
    if (links_.refuse_when_full()) return nullptr;
    UniqueFd fd = [&] {
        try {
            return connect_ssh_agent(agent_socket_);
        } catch (const SshFailure& e) {
            log_out(std::string("🔑 [agent forwarding] ") + e.what());
            return UniqueFd();
        }
    }();
    if (fd.get() < 0) return nullptr;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    return links_.accept(std::move(fd));
}

}  // namespace k5
