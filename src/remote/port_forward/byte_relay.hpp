#pragma once
// Copies a connection's bytes both ways between two streams until both directions have ended.
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"

namespace k5 {

class SshChannel;

// A stream failure; the text goes to the log.
class RelayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One end of a relayed connection. read() and write() run on the relay's two threads (one reads, the
// other writes); abort() may come from either.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // The next bytes into `buf`; false once the peer has ended its sending. Throws RelayError.
    virtual bool read(std::vector<std::uint8_t>& buf) = 0;
    // Throws RelayError when the bytes cannot be delivered.
    virtual void write(std::vector<std::uint8_t>& buf) = 0;
    // Tells the peer nothing more will come (the sending half only).
    virtual void finish_writing() = 0;
    // Wakes a read() that is waiting and makes further reads end; the connection is given up.
    virtual void abort() = 0;
    // True when the stream ended in both directions at once, so the other side's sending is pointless too.
    virtual bool fully_closed() const { return false; }
};

// A connected TCP socket, read through one buffer of 8 KiB.
class TcpStream : public ByteStream {
public:
    // Puts the socket in blocking mode: each direction waits on it in its own thread.
    explicit TcpStream(UniqueFd fd);
    bool read(std::vector<std::uint8_t>& buf) override;
    void write(std::vector<std::uint8_t>& buf) override;
    void finish_writing() override;
    void abort() override;

private:
    UniqueFd fd_;
};

// An open SSH channel carrying a byte stream (direct-tcpip). Writes wait while the connection is behind.
class ChannelStream : public ByteStream {
public:
    explicit ChannelStream(SshChannel& channel) : channel_(channel) {}
    bool read(std::vector<std::uint8_t>& buf) override;
    void write(std::vector<std::uint8_t>& buf) override;
    void finish_writing() override;
    void abort() override;
    bool fully_closed() const override { return closed_.load(); }

private:
    SshChannel& channel_;
    std::atomic<bool> aborted_{false};
    std::atomic<bool> closed_{false};
};

struct RelayResult {
    std::uint64_t from_a = 0;  // bytes a sent to b
    std::uint64_t from_b = 0;
    std::optional<std::string> error;  // the first failure, if any
};

// Copies a → b and b → a at the same time (b → a on a thread of its own). When one side ends its sending,
// the other side's sending half is shut; on the first failure both are given up. Returns when both
// directions have ended.
RelayResult relay(ByteStream& a, ByteStream& b);

}  // namespace k5
