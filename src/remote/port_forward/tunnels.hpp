#pragma once
// The two kinds of running forward: a listener whose every client gets a relay of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "core/unique_fd.hpp"
#include "remote/port_forward/forward_listener.hpp"

namespace k5 {

class SSHManager;

// Where a local-to-remote client goes: a direct-tcpip channel of the session `session_id` to
// remote_host:remote_port. The session is looked up anew for each client.
struct SshTunnelRoute {
    std::shared_ptr<SSHManager> ssh_manager;  // of the profile that was active at the start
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

std::unique_ptr<ForwardListener> run_ssh_tunnel_listener(UniqueFd listening, SshTunnelRoute route);
std::unique_ptr<ForwardListener> run_remote_to_local_listener(UniqueFd listening, LocalRoute route);

// One client's relay, to its end; run on a thread of its own.
void handle_ssh_tunnel_connection(UniqueFd client, const SshTunnelRoute& route);
void handle_remote_to_local_connection(UniqueFd client, const LocalRoute& route);

}  // namespace k5
