#include "remote/ssh/agent_forwarding.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "core/log.hpp"
#include "remote/ssh/ssh_agent.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {
// Agent messages are small (OpenSSH's agent takes at most 256 KiB); a side that sends far more than the
// other takes has its link ended rather than held in memory.
constexpr std::size_t kMaxPending = 1u << 20;
constexpr std::size_t kReadChunk = 64u << 10;
// Each program on the server that uses the agent holds one link; more than this at once is not a user.
constexpr std::size_t kMaxLinks = 32;

// One non-blocking send or recv on the agent's socket (`io`), retried when interrupted: the bytes it moved,
// or 0 when the socket has to wait or the agent's side has ended (`ended` is then set).
template <class Io>
std::size_t moved(bool& ended, Io io) {
    for (;;) {
        ssize_t n = io();
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
        return 0;
    }
}
}  // namespace

struct AgentForwarding::Link {
    explicit Link(UniqueFd fd) : agent(std::move(fd)) {}

    ssh_channel channel = nullptr;
    ssh_channel_callbacks_struct callbacks{};
    UniqueFd agent;
    std::vector<std::uint8_t> to_agent;   // from the server, not yet taken by the agent
    std::vector<std::uint8_t> to_server;  // from the agent, not yet in the channel
    short watched = 0;
    bool server_eof = false;  // the agent is told once what came before is through
    bool agent_told_eof = false;
    bool server_ended = false;  // closed by the server, or it sent more than the agent takes
    bool agent_ended = false;
};

AgentForwarding::AgentForwarding(ssh_session session, ssh_event event, std::string agent_socket)
    : session_(session), event_(event), agent_socket_(std::move(agent_socket)) {
    ssh_callbacks_init(&callbacks_);
    callbacks_.userdata = this;
    callbacks_.channel_open_request_auth_agent_function = &AgentForwarding::on_open;
    ssh_set_callbacks(session_, &callbacks_);
}

AgentForwarding::~AgentForwarding() = default;

ssh_channel AgentForwarding::on_open(ssh_session, void* user) {
    return static_cast<AgentForwarding*>(user)->open_link();
}

// A null answer makes libssh refuse the channel.
ssh_channel AgentForwarding::open_link() {
    if (links_.size() >= kMaxLinks) {
        log_out("🔑 [agent forwarding] refused: " + std::to_string(kMaxLinks) + " agent channels are open already");
        return nullptr;
    }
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
    ssh_channel channel = ssh_channel_new(session_);
    if (!channel) return nullptr;
    auto link = std::make_unique<Link>(std::move(fd));
    link->channel = channel;
    ssh_callbacks_init(&link->callbacks);
    link->callbacks.userdata = link.get();
    link->callbacks.channel_data_function = &AgentForwarding::on_data;
    link->callbacks.channel_eof_function = &AgentForwarding::on_eof;
    link->callbacks.channel_close_function = &AgentForwarding::on_close;
    ssh_add_channel_callbacks(channel, &link->callbacks);
    watch(*link, POLLIN);
    links_.push_back(std::move(link));
    return channel;
}

int AgentForwarding::on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user) {
    auto* link = static_cast<Link*>(user);
    if (is_stderr || link->server_ended) return static_cast<int>(len);
    if (link->to_agent.size() + len > kMaxPending) {
        link->server_ended = true;
        return static_cast<int>(len);
    }
    auto* p = static_cast<std::uint8_t*>(data);
    link->to_agent.insert(link->to_agent.end(), p, p + len);
    return static_cast<int>(len);
}

void AgentForwarding::on_eof(ssh_session, ssh_channel, void* user) { static_cast<Link*>(user)->server_eof = true; }

void AgentForwarding::on_close(ssh_session, ssh_channel, void* user) { static_cast<Link*>(user)->server_ended = true; }

void AgentForwarding::watch(Link& link, short events) {
    if (events == link.watched) return;
    if (link.watched) ssh_event_remove_fd(event_, link.agent.get());
    link.watched = 0;
    if (events && ssh_event_add_fd(event_, link.agent.get(), events, &AgentForwarding::on_ready, nullptr) == SSH_OK)
        link.watched = events;
}

bool AgentForwarding::relay(Link& link) {
    int fd = link.agent.get();
    while (!link.to_agent.empty() && !link.agent_ended) {
        std::size_t n = moved(link.agent_ended, [&] {
            return ::send(fd, link.to_agent.data(), link.to_agent.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        });
        if (n == 0) break;
        link.to_agent.erase(link.to_agent.begin(), link.to_agent.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (link.server_eof && link.to_agent.empty() && !link.agent_told_eof) {
        ::shutdown(fd, SHUT_WR);
        link.agent_told_eof = true;
    }
    while (!link.agent_ended && link.to_server.size() < kMaxPending) {
        std::uint8_t buf[kReadChunk];
        std::size_t n = moved(link.agent_ended, [&] { return ::recv(fd, buf, sizeof buf, MSG_DONTWAIT); });
        if (n == 0) break;
        link.to_server.insert(link.to_server.end(), buf, buf + n);
    }
    if (!link.server_ended && !link.to_server.empty()) {
        // Only as much as the window takes: a longer write would have libssh wait for the server.
        std::uint32_t window = ssh_channel_window_size(link.channel);
        auto n = static_cast<std::uint32_t>(std::min<std::size_t>(link.to_server.size(), window));
        int rc = n > 0 ? ssh_channel_write(link.channel, link.to_server.data(), n) : 0;
        if (rc < 0) link.server_ended = true;
        if (rc > 0) link.to_server.erase(link.to_server.begin(), link.to_server.begin() + rc);
    }
    if (link.server_ended) return false;
    if (link.agent_ended && link.to_server.empty()) {
        ssh_channel_send_eof(link.channel);
        return false;
    }
    short events = 0;
    if (!link.agent_ended && link.to_server.size() < kMaxPending) events |= POLLIN;
    if (!link.agent_ended && !link.to_agent.empty()) events |= POLLOUT;
    watch(link, events);
    return true;
}

void AgentForwarding::drop(Link& link) {
    watch(link, 0);
    ssh_remove_channel_callbacks(link.channel, &link.callbacks);
    ssh_channel_free(link.channel);  // sends the close unless the server closed it first
}

void AgentForwarding::pump() {
    // By index: a write may let libssh take in a packet that opens another link.
    for (std::size_t i = 0; i < links_.size();) {
        if (relay(*links_[i])) {
            ++i;
            continue;
        }
        drop(*links_[i]);
        links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void AgentForwarding::close() {
    for (auto& link : links_) drop(*link);
    links_.clear();
}

}  // namespace k5
