#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "core/unique_fd.hpp"
#include "remote/port_forward/byte_relay.hpp"
#include "remote/port_forward/relay_loop.hpp"

namespace k5 {

// A failed start whose text becomes the forward's error message.
class StartFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A TCP socket listening on 127.0.0.1 at `port`. Throws StartFailure with the system's error text.
UniqueFd listen_on_loopback(std::uint16_t port);

// The most connections one forward relays at once, unless it says otherwise; more are closed as soon as
// they are taken.
constexpr std::size_t kMaxForwardConnections = 256;

// Accepts the clients of one listening socket on the loop and hands each, with its slot, to `on_client`,
// which must not wait (it starts the client's relay, or a runtime task that does). A client past the
// forward's limit of connections, or past the descriptor budget, is closed at once and counted. A
// transient accept error (out of descriptors, a connection aborted before it was taken) is logged and
// retried after a short pause; a fatal one ends the listener and is kept as failure().
class ForwardListener : public LoopMember, public std::enable_shared_from_this<ForwardListener> {
public:
    using OnClient = std::function<void(asio::ip::tcp::socket client, RelaySlot slot)>;
    struct Options {
        std::string tag;  // starts its log lines, for instance "[SSH Tunnel]"
        std::size_t descriptors_per_client = 1;
        std::shared_ptr<ForwardCounters> counters;
        std::size_t max_clients = kMaxForwardConnections;
    };

    // Throws StartFailure when the loop is closed or the socket cannot be taken.
    static std::shared_ptr<ForwardListener> start(RelayLoop& loop, UniqueFd listening, Options options,
                                                  OnClient on_client);
    ForwardListener(RelayLoop& loop, Options options, OnClient on_client);
    ~ForwardListener() override;

    // Closes the listening socket and waits until it is closed. Never call it on the loop.
    void stop();
    void abort() override;
    // The accept error that ended the listener, if one did.
    std::optional<std::string> failure() const;

private:
    void accept();
    void take(asio::ip::tcp::socket client);
    void refuse(asio::ip::tcp::socket& client, const std::string& why);
    void close_socket();  // on the strand: ends the pending accept and any retry pause

    RelayLoop& loop_;
    Options options_;
    OnClient on_client_;
    asio::strand<asio::io_context::executor_type> strand_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer pause_;
    mutable std::mutex mu_;
    std::optional<std::string> failure_;
};

}  // namespace k5
