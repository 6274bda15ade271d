/*
 * Asks the user's SSH agent, over its Unix socket, how many keys it holds. `connect_ssh_agent`
 * opens the socket named by `ssh_agent_socket`, and `io` moves the whole request and the reply
 * header across it, giving up after five seconds without progress. `be32` reads the reply's
 * big-endian length and key-count fields.
 */
#include "remote/ssh/ssh_agent.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/os_error.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {

constexpr std::uint8_t kRequestIdentities = 11;  // SSH2_AGENTC_REQUEST_IDENTITIES
constexpr std::uint8_t kIdentitiesAnswer = 12;   // SSH2_AGENT_IDENTITIES_ANSWER
constexpr int kAgentWaitMs = 5000;

// Repeats poll and send or recv until all `len` bytes have moved. An interrupt or EAGAIN only
// retries; a poll timeout, a peer close (0 bytes) or any other error throws SshFailure naming
// `where`.
void io(int fd, void* data, std::size_t len, bool writing, const std::string& where) {
    auto* p = static_cast<char*>(data);
    while (len > 0) {
        pollfd pfd{fd, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
        int ready = ::poll(&pfd, 1, kAgentWaitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) throw SshFailure("the SSH agent at " + where + " did not answer");
        // MSG_NOSIGNAL makes a closed agent show up as an error here instead of raising SIGPIPE.
        ssize_t n = writing ? ::send(fd, p, len, MSG_NOSIGNAL) : ::recv(fd, p, len, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) throw SshFailure("cannot talk to the SSH agent at " + where + ": " + os_error_text(errno));
        if (n == 0) throw SshFailure("the SSH agent at " + where + " closed the connection");
        p += n;
        len -= static_cast<std::size_t>(n);
    }
}

std::uint32_t be32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

std::optional<std::string> ssh_agent_socket() {
    const char* sock = std::getenv("SSH_AUTH_SOCK");
    if (!sock || !*sock) return std::nullopt;
    return std::string(sock);
}

UniqueFd connect_ssh_agent(const std::string& where) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Keeps one byte of sun_path for the terminator, which the memcpy of size()+1 copies along.
    if (where.size() >= sizeof addr.sun_path) throw SshFailure("the SSH agent path " + where + " is too long");
    std::memcpy(addr.sun_path, where.c_str(), where.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) throw SshFailure("cannot reach the SSH agent at " + where + ": " + os_error_text(errno));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw SshFailure("no SSH agent is running at " + where + ": " + os_error_text(errno));
    return fd;
}

std::size_t ssh_agent_key_count() {
    const auto sock = ssh_agent_socket();
    if (!sock) throw SshFailure("no SSH agent is running (SSH_AUTH_SOCK is not set)");
    const std::string& where = *sock;
    UniqueFd fd = connect_ssh_agent(where);

    // A 4-byte length of 1, followed by the one-byte message type.
    std::uint8_t request[5] = {0, 0, 0, 1, kRequestIdentities};
    io(fd.get(), request, sizeof request, true, where);
    // Only the first 9 bytes of the answer are read: the length (4), the type (1) and the key
    // count (4). The keys listed after them are never read.
    std::uint8_t head[9];
    io(fd.get(), head, sizeof head, false, where);
    // A length under 5 cannot hold the type and the count, so such an answer is refused along with
    // one of the wrong type.
    if (be32(head) < 5 || head[4] != kIdentitiesAnswer)
        throw SshFailure("the SSH agent at " + where + " gave an answer that is not a list of keys");
    return be32(head + 5);
}

}  // namespace k5
