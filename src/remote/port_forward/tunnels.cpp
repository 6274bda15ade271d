/*
 * Runs the single-port tunnels: one sends accepted clients into SSH direct-tcpip channels, the
 * other connects them to a local host and port. Both listeners pass each client to
 * open_then_relay, which opens the far end in the runtime's forward lane, away from the loop, and
 * posts the result back to the loop. There, relay_to_channel or relay_to_local starts the relay
 * with the client, the far end and the slot. A client whose far end cannot be opened, or that the
 * lane will not take, is dropped together with its Waiting record. open_tunnel_channel, also used
 * by the SOCKS forward, turns SshFailure into AppError.
 */
#include "remote/port_forward/tunnels.hpp"

#include <chrono>

#include <asio/post.hpp>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/ssh/tcp_connect.hpp"

namespace k5 {

namespace {

using asio::ip::tcp;

// Bounds how long a forward-lane task may wait on a local service that does not answer.
constexpr std::chrono::milliseconds kLocalConnectLimit{15'000};

std::string port_text(const std::string& host, std::uint16_t port) { return host + ":" + std::to_string(port); }

// A client between its accept and its relay; dropped (and so closed) when its other end cannot be had.
struct Waiting {
    tcp::socket client;
    RelaySlot slot;
};

// Runs `open` (which waits on a peer) in the runtime's forward lane, then `relay` with its result on the loop.
// A client the lane cannot take is closed at once.
template <class Open, class Relay>
void open_then_relay(RelayLoop& loop, tcp::socket client, RelaySlot slot, Open open, Relay relay, const char* tag) {
    // Shared between the lane task and the posted handler; when both let go, for example after
    // open() returns null, the client socket closes.
    auto waiting = std::make_shared<Waiting>(Waiting{std::move(client), std::move(slot)});
    bool taken =
        Runtime::shared().try_spawn(Lane::Forward, [&loop, io = loop.context(), waiting, open, relay]() mutable {
            // Blocks in the lane; a null result ends the task, and the client is dropped.
            auto other = open();
            if (!other) return;
            // Posted to the io_context itself, not to a strand. If the loop has stopped, the
            // handler is destroyed instead, and the client and far end are closed with it.
            asio::post(*io, [&loop, waiting, other = std::move(other), relay]() mutable {
                relay(loop, std::move(waiting->client), std::move(*other), std::move(waiting->slot));
            });
        });
    // The refused task, and the client it holds, have already been dropped, so only the log line
    // remains.
    if (!taken) log_out(std::string("❌ ") + tag + " Client closed: " + kTooManyPending);
}

// The far ends of a forwarded client, opened in the forward lane; null (logged) when it cannot be had.
std::shared_ptr<std::unique_ptr<SshChannel>> open_channel_for(const SshTunnelRoute& route) {
    try {
        auto channel = open_tunnel_channel(route);
        log_out("✅ [SSH Tunnel] SSH channel opened to " + port_text(route.remote_host, route.remote_port));
        return std::make_shared<std::unique_ptr<SshChannel>>(std::move(channel));
    } catch (const AppError& e) {
        log_out("❌ [SSH Tunnel] Failed to open SSH channel: " + e.display());
        return nullptr;
    }
}

std::shared_ptr<UniqueFd> connect_local(const LocalRoute& route) {
    std::string address = port_text(route.host, route.port);
    try {
        // Resolves the host and connects within the time limit; an SshFailure is logged and gives
        // null.
        auto fd = std::make_shared<UniqueFd>(connect_tcp(resolve_host(route.host, route.port), kLocalConnectLimit));
        log_out("✅ [Remote→Local] Connected to local " + address);
        return fd;
    } catch (const SshFailure& e) {
        log_out("❌ [Remote→Local] Failed to connect to local " + address + ": " + e.what());
        return nullptr;
    }
}

// On the loop, once the far end is open.
void relay_to_channel(RelayLoop& loop, tcp::socket client, std::unique_ptr<SshChannel> channel, RelaySlot slot) {
    start_channel_relay(loop, std::move(client), std::move(channel), std::move(slot),
                        {"[SSH Tunnel]", "client", "server"});
}

void relay_to_local(RelayLoop& loop, tcp::socket client, UniqueFd target, RelaySlot slot) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ::getsockname(target.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    tcp::socket peer(*loop.context());
    std::error_code ec;
    peer.assign(addr.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), target.get(), ec);
    // On failure, target still owns the descriptor and closes it, and the client closes as it is
    // dropped.
    if (ec) return;
    // Released only after assign succeeds, so exactly one owner closes the descriptor.
    target.release();
    start_socket_relay(loop, std::move(client), std::move(peer), std::move(slot),
                       {"[Remote→Local]", "remote", "local"});
}

}  // namespace

// The session map is read only to find the connection, never across the open.
std::unique_ptr<SshChannel> open_tunnel_channel(const SshTunnelRoute& route) {
    std::shared_ptr<SshConnection> connection = route.ssh_manager->connection(route.session_id);
    try {
        return connection->open_direct_tcpip(route.remote_host, route.remote_port, "127.0.0.1", route.local_port);
    } catch (const SshFailure& e) {
        // Rewrapped as AppError, so open_channel_for and the SOCKS client each catch a single
        // type.
        throw AppError::ssh(std::string("Failed to open channel: ") + e.what());
    }
}

std::shared_ptr<ForwardListener> run_ssh_tunnel_listener(RelayLoop& loop, UniqueFd listening, SshTunnelRoute route,
                                                         std::shared_ptr<ForwardCounters> counters) {
    ForwardListener::Options options{"[SSH Tunnel]", 1, std::move(counters)};
    return ForwardListener::start(loop, std::move(listening), std::move(options),
                                  [&loop, route = std::move(route)](tcp::socket client, RelaySlot slot) {
                                      // Every accepted client gets its own channel, opened in the
                                      // lane before its relay starts.
                                      open_then_relay(
                                          loop, std::move(client), std::move(slot),
                                          [route] { return open_channel_for(route); }, &relay_to_channel,
                                          "[SSH Tunnel]");
                                  });
}

std::shared_ptr<ForwardListener> run_remote_to_local_listener(RelayLoop& loop, UniqueFd listening, LocalRoute route,
                                                              std::shared_ptr<ForwardCounters> counters) {
    ForwardListener::Options options{"[Remote→Local]", 2, std::move(counters)};
    return ForwardListener::start(loop, std::move(listening), std::move(options),
                                  [&loop, route = std::move(route)](tcp::socket client, RelaySlot slot) {
                                      open_then_relay(
                                          loop, std::move(client), std::move(slot),
                                          [route] { return connect_local(route); }, &relay_to_local, "[Remote→Local]");
                                  });
}

}  // namespace k5
