/*
 * Turns a host and port into socket addresses and opens a TCP connection to the first one that
 * answers. resolve_host parses literal addresses itself and passes other names to getaddrinfo.
 * connect_tcp walks that list in order, gives each address its own time limit through a
 * non-blocking connect, and reports the last address's errno when none connects.
 */
#include "remote/ssh/tcp_connect.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "core/os_error.hpp"
#include "core/time_text.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

// IPv6 addresses are bracketed so the port's colon stays apart from the address's colons; any
// family other than AF_INET6 is read as IPv4.
std::string TcpEndpoint::text() const {
    char buf[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
        return "[" + std::string(buf) + "]:" + std::to_string(ntohs(a->sin6_port));
    }
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(ntohs(a->sin_port));
}

std::vector<TcpEndpoint> resolve_host(const std::string& host, std::uint16_t port) {
    if (host.find('\0') != std::string::npos) return {};  // the resolver would see only part of the name
    TcpEndpoint ep;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&ep.addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&ep.addr);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        ep.len = sizeof(sockaddr_in);
        return {ep};
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        ep.len = sizeof(sockaddr_in6);
        return {ep};
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    // A name with no addresses gives an empty list rather than an exception; connect_tcp turns
    // that into "could not resolve to any address".
    if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY) return {};
    if (rc == EAI_SYSTEM) throw SshFailure("failed to lookup address information: " + os_error_text(errno));
    if (rc != 0) throw SshFailure("failed to lookup address information: " + std::string(gai_strerror(rc)));
    std::vector<TcpEndpoint> out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        // An entry longer than sockaddr_storage would overflow the copy, so it is skipped.
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        TcpEndpoint e;
        std::memcpy(&e.addr, ai->ai_addr, ai->ai_addrlen);
        e.len = ai->ai_addrlen;
        out.push_back(e);
    }
    freeaddrinfo(list);
    return out;
}

namespace {

// One attempt; 0 on success (the connected socket in `out`), else the errno of the failure.
int try_connect(const TcpEndpoint& ep, std::chrono::milliseconds limit, int& out) {
    // UniqueFd closes the socket on every early return; only the release at the end hands it to
    // the caller.
    UniqueFd fd(::socket(ep.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return errno;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&ep.addr), ep.len) != 0) {
        if (errno != EINPROGRESS) return errno;
        // The time left is recomputed on each round, so a poll cut short by a signal (EINTR)
        // retries with only what remains of the limit.
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ETIMEDOUT;
            pollfd p{fd.get(), POLLOUT, 0};
            int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return ETIMEDOUT;
            break;
        }
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says the attempt ended; SO_ERROR gives its outcome, such as
        // ECONNREFUSED.
        if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
        if (err != 0) return err;
    }
    int one = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // keystrokes go out at once
    out = fd.release();
    return 0;
}

}  // namespace

// Only the last attempt's error is kept. If the first address is refused and the second times out,
// the failure reports ETIMEDOUT together with the per-attempt limit.
UniqueFd connect_tcp(const std::vector<TcpEndpoint>& endpoints, std::chrono::milliseconds per_attempt) {
    if (endpoints.empty()) throw SshFailure("could not resolve to any address");
    int last = 0;
    for (const auto& ep : endpoints) {
        int fd = -1;
        last = try_connect(ep, per_attempt, fd);
        if (last == 0) return UniqueFd(fd);
    }
    if (last == ETIMEDOUT)
        throw TcpConnectFailure(os_error_text(last) + ": no answer within " + limit_text(per_attempt), last);
    throw TcpConnectFailure(os_error_text(last), last);
}

}  // namespace k5
