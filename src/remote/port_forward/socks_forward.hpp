#pragma once
// The dynamic forward: a SOCKS proxy on 127.0.0.1 whose every CONNECT becomes a direct-tcpip channel of
// an SSH session, the target named as the client named it (so names are resolved on the server's side).
#include <memory>

#include "core/unique_fd.hpp"
#include "remote/port_forward/forward_listener.hpp"
#include "remote/port_forward/tunnels.hpp"

namespace k5 {

// A browser opens many connections at once: more than a single-port tunnel is allowed.
constexpr std::size_t kMaxSocksConnections = 1024;

// The route's remote host and port are each client's own; its session and local port are the forward's.
// The client's request is read on the loop (a client that sends none in time is closed), the channel is
// opened in the runtime's forward lane, and the relay then runs on the loop. Throws StartFailure as
// ForwardListener::start does.
std::shared_ptr<ForwardListener> run_socks_listener(RelayLoop& loop, UniqueFd listening, SshTunnelRoute route,
                                                    std::shared_ptr<ForwardCounters> counters);

}  // namespace k5
