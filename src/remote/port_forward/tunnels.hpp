#pragma once
// The two kinds of running forward: a listener on the forwards' loop whose every client gets a relay.
#include <cstdint>
#include <memory>
#include <string>

#include "core/unique_fd.hpp"
#include "remote/port_forward/forward_listener.hpp"

namespace k5 {

class SSHManager;
class SshChannel;

// Where a local-to-remote client goes: a direct-tcpip channel of the session `session_id` to
// remote_host:remote_port. The session is looked up anew for each client.
struct SshTunnelRoute {
    std::shared_ptr<SSHManager> ssh_manager;
    std::string session_id;
    std::string remote_host;
    std::uint16_t remote_port = 0;
    std::uint16_t local_port = 0;  // the listening port, sent as the channel's originator port
};

// Where a remote-to-local client goes: a plain TCP connection to host:port.
struct LocalRoute {
    std::string host;
    std::uint16_t port = 0;
};

// Opens a direct-tcpip channel of the route's session to remote_host:remote_port; waits on the server.
// Throws AppError SSH "Failed to open channel: ..." (the server's reason), or NotFound without the session.
std::unique_ptr<SshChannel> open_tunnel_channel(const SshTunnelRoute& route);

// Opening a client's channel or its local connection waits on a peer: it runs as a runtime task, and the
// relay then runs on the loop. Throw StartFailure as ForwardListener::start does.
std::shared_ptr<ForwardListener> run_ssh_tunnel_listener(RelayLoop& loop, UniqueFd listening, SshTunnelRoute route,
                                                         std::shared_ptr<ForwardCounters> counters);
std::shared_ptr<ForwardListener> run_remote_to_local_listener(RelayLoop& loop, UniqueFd listening, LocalRoute route,
                                                              std::shared_ptr<ForwardCounters> counters);

}  // namespace k5
