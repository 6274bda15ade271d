#pragma once
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

// One address to try, as the resolver gave it.
struct TcpEndpoint {
    sockaddr_storage addr{};
    socklen_t len = 0;
    std::string text() const;  // "127.0.0.1:22", "[::1]:22"
};

// Addresses for host:port in the order they are to be tried. Throws SshFailure when the name cannot be looked up.
using HostResolver = std::function<std::vector<TcpEndpoint>(const std::string& host, std::uint16_t port)>;

// A literal IPv4 or IPv6 address is used as it is; any other name goes to the system resolver.
std::vector<TcpEndpoint> resolve_host(const std::string& host, std::uint16_t port);

// A connect that failed: the last attempt's errno, for callers that word it themselves.
class TcpConnectFailure : public SshFailure {
public:
    TcpConnectFailure(const std::string& what, int err) : SshFailure(what), error(err) {}
    int error;
};

// Tries the addresses in order, each for at most `per_attempt`; the first that connects wins.
// Throws TcpConnectFailure with the last attempt's error, or SshFailure "could not resolve to any address" when
// there is none.
UniqueFd connect_tcp(const std::vector<TcpEndpoint>& endpoints, std::chrono::milliseconds per_attempt);

}  // namespace k5
