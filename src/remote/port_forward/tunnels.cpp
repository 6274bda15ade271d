#include "remote/port_forward/tunnels.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include "core/app_error.hpp"
#include "remote/port_forward/byte_relay.hpp"
#include "remote/ssh/log_line.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/ssh/tcp_connect.hpp"

namespace k5 {

namespace {

constexpr std::chrono::milliseconds kLocalConnectLimit{15'000};

std::string port_text(const std::string& host, std::uint16_t port) { return host + ":" + std::to_string(port); }

// Opens the tunnel's channel; the session map is read only to find the connection, never across the open.
std::unique_ptr<SshChannel> open_tunnel_channel(const SshTunnelRoute& route) {
    std::shared_ptr<SshConnection> connection;
    {
        std::shared_lock lock(route.ssh_manager->sessions.lock);
        auto it = route.ssh_manager->sessions.map.find(route.session_id);
        if (it == route.ssh_manager->sessions.map.end())
            throw AppError::not_found("SSH session not found: " + route.session_id);
        connection = it->second.handle;
    }
    try {
        return connection->open_direct_tcpip(route.remote_host, route.remote_port, "127.0.0.1", route.local_port);
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to open channel: ") + e.what());
    }
}

}  // namespace

void handle_ssh_tunnel_connection(UniqueFd client, const SshTunnelRoute& route) {
    std::unique_ptr<SshChannel> channel;
    try {
        channel = open_tunnel_channel(route);
    } catch (const AppError& e) {
        log_line("❌ [SSH Tunnel] Failed to open SSH channel: " + e.display());
        return;  // the client's connection closes here
    }
    log_line("✅ [SSH Tunnel] SSH channel opened to " + port_text(route.remote_host, route.remote_port));
    TcpStream local(std::move(client));
    ChannelStream remote(*channel);
    RelayResult r = relay(local, remote);
    if (r.error)
        log_line("❌ [SSH Tunnel] Transfer error: " + *r.error);
    else
        log_line("🔌 [SSH Tunnel] Connection closed. Transferred: " + std::to_string(r.from_a) +
                 " bytes from client, " + std::to_string(r.from_b) + " bytes from server");
}

void handle_remote_to_local_connection(UniqueFd client, const LocalRoute& route) {
    std::string address = port_text(route.host, route.port);
    std::optional<UniqueFd> target;
    try {
        target.emplace(connect_tcp(resolve_host(route.host, route.port), kLocalConnectLimit));
    } catch (const SshFailure& e) {
        log_line("❌ [Remote→Local] Failed to connect to local " + address + ": " + e.what());
        return;
    }
    log_line("✅ [Remote→Local] Connected to local " + address);
    TcpStream from_remote(std::move(client));
    TcpStream local(std::move(*target));
    RelayResult r = relay(from_remote, local);
    if (r.error)
        log_line("❌ [Remote→Local] Transfer error: " + *r.error);
    else
        log_line("🔌 [Remote→Local] Connection closed. Transferred: " + std::to_string(r.from_a) +
                 " bytes from remote, " + std::to_string(r.from_b) + " bytes from local");
}

// Relays are not tracked: each runs on a thread of its own until its connection ends, after the
// listener that accepted it may long be gone.
std::unique_ptr<ForwardListener> run_ssh_tunnel_listener(UniqueFd listening, SshTunnelRoute route) {
    return std::make_unique<ForwardListener>(
        "[SSH Tunnel]", std::move(listening), [route = std::move(route)](UniqueFd client, const std::string&) {
            std::thread([client = std::move(client), route]() mutable {
                handle_ssh_tunnel_connection(std::move(client), route);
            }).detach();
        });
}

std::unique_ptr<ForwardListener> run_remote_to_local_listener(UniqueFd listening, LocalRoute route) {
    return std::make_unique<ForwardListener>(
        "[Remote→Local]", std::move(listening), [route = std::move(route)](UniqueFd client, const std::string&) {
            std::thread([client = std::move(client), route]() mutable {
                handle_remote_to_local_connection(std::move(client), route);
            }).detach();
        });
}

}  // namespace k5
