#include "remote/port_forward/tunnels.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "remote/port_forward/byte_relay.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/ssh/tcp_connect.hpp"

namespace k5 {

namespace {

constexpr std::chrono::milliseconds kLocalConnectLimit{15'000};

std::string port_text(const std::string& host, std::uint16_t port) { return host + ":" + std::to_string(port); }

// Opens the tunnel's channel; the session map is read only to find the connection, never across the open.
std::unique_ptr<SshChannel> open_tunnel_channel(const SshTunnelRoute& route) {
    std::shared_ptr<SshConnection> connection = route.ssh_manager->connection(route.session_id);
    try {
        return connection->open_direct_tcpip(route.remote_host, route.remote_port, "127.0.0.1", route.local_port);
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to open channel: ") + e.what());
    }
}

// The byte counts go to the log only.
void log_relay_end(const std::string& tag, const RelayResult& r, const char* a_name, const char* b_name) {
    if (r.error)
        log_out("❌ " + tag + " Transfer error: " + *r.error);
    else
        log_out("🔌 " + tag + " Connection closed. Transferred: " + std::to_string(r.from_a) + " bytes from " + a_name +
                ", " + std::to_string(r.from_b) + " bytes from " + b_name);
}

// Relays are not tracked: each runs on a thread of its own until its connection ends, after the
// listener that accepted it may long be gone.
template <class Route>
std::unique_ptr<ForwardListener> listen_and_relay(const char* tag, UniqueFd listening, Route route,
                                                  void (*handle)(UniqueFd, const Route&)) {
    return std::make_unique<ForwardListener>(tag, std::move(listening),
                                             [route = std::move(route), handle](UniqueFd client, const std::string&) {
                                                 std::thread([client = std::move(client), route, handle]() mutable {
                                                     handle(std::move(client), route);
                                                 }).detach();
                                             });
}

}  // namespace

void handle_ssh_tunnel_connection(UniqueFd client, const SshTunnelRoute& route) {
    std::unique_ptr<SshChannel> channel;
    try {
        channel = open_tunnel_channel(route);
    } catch (const AppError& e) {
        log_out("❌ [SSH Tunnel] Failed to open SSH channel: " + e.display());
        return;  // the client's connection closes here
    }
    log_out("✅ [SSH Tunnel] SSH channel opened to " + port_text(route.remote_host, route.remote_port));
    TcpStream local(std::move(client));
    ChannelStream remote(*channel);
    log_relay_end("[SSH Tunnel]", relay(local, remote), "client", "server");
}

void handle_remote_to_local_connection(UniqueFd client, const LocalRoute& route) {
    std::string address = port_text(route.host, route.port);
    std::optional<UniqueFd> target;
    try {
        target.emplace(connect_tcp(resolve_host(route.host, route.port), kLocalConnectLimit));
    } catch (const SshFailure& e) {
        log_out("❌ [Remote→Local] Failed to connect to local " + address + ": " + e.what());
        return;
    }
    log_out("✅ [Remote→Local] Connected to local " + address);
    TcpStream from_remote(std::move(client));
    TcpStream local(std::move(*target));
    log_relay_end("[Remote→Local]", relay(from_remote, local), "remote", "local");
}

std::unique_ptr<ForwardListener> run_ssh_tunnel_listener(UniqueFd listening, SshTunnelRoute route) {
    return listen_and_relay("[SSH Tunnel]", std::move(listening), std::move(route), &handle_ssh_tunnel_connection);
}

std::unique_ptr<ForwardListener> run_remote_to_local_listener(UniqueFd listening, LocalRoute route) {
    return listen_and_relay("[Remote→Local]", std::move(listening), std::move(route),
                            &handle_remote_to_local_connection);
}

}  // namespace k5
