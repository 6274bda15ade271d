#pragma once
// Relays of forwarded connections on the forwards' event loop: an accepted client to a TCP peer, or to
// an SSH channel. Each copies both ways until both directions have ended; when one side ends its
// sending, the other side's sending half is shut; on the first failure both are given up.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <asio/ip/tcp.hpp>

#include "remote/port_forward/relay_loop.hpp"

namespace k5 {

class SshChannel;

// What a forward keeps over all its connections.
struct ForwardCounters {
    std::atomic<std::uint64_t> bytes{0};    // relayed, both ways
    std::atomic<std::size_t> open{0};       // connections taken and not yet ended
    std::atomic<std::uint64_t> refused{0};  // connections closed at once, past a limit
};

// One connection's place in its forward: counted open, with its descriptors from the budget, until it
// is dropped.
class RelaySlot {
public:
    RelaySlot(std::shared_ptr<ForwardCounters> counters, DescriptorLease lease)
        : counters_(std::move(counters)), lease_(std::move(lease)) {}
    RelaySlot(RelaySlot&&) = default;
    ~RelaySlot() {
        if (counters_) counters_->open.fetch_sub(1);
    }
    ForwardCounters& counters() { return *counters_; }

private:
    std::shared_ptr<ForwardCounters> counters_;
    DescriptorLease lease_;
};

// `tag` starts the relay's log lines ("[SSH Tunnel]"); `a_name`/`b_name` name the two ends in them.
struct RelayNames {
    std::string tag;
    const char* a_name;
    const char* b_name;
};

// Starts relaying `a` to `b` on the loop. Refused (both closed) when the loop is closed.
void start_socket_relay(RelayLoop& loop, asio::ip::tcp::socket a, asio::ip::tcp::socket b, RelaySlot slot,
                        RelayNames names);
// Starts relaying `a` to the channel; the channel is closed when the relay ends.
void start_channel_relay(RelayLoop& loop, asio::ip::tcp::socket a, std::unique_ptr<SshChannel> channel, RelaySlot slot,
                         RelayNames names);

}  // namespace k5
