#pragma once
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace k5::ftp {

using Duration = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What may end a wait before its own limit: a stop asked for (cancel, the session closing) and an overall
// deadline of the exchange. A stop throws FtpStopped within a tenth of a second; the deadline throws
// FtpOverallLimit with `deadline_text`.
struct WaitBounds {
    std::stop_token stop;
    std::optional<Clock::time_point> deadline;
    std::string deadline_text;
};

// An IPv4 or IPv6 socket address.
class SocketAddress {
public:
    SocketAddress() = default;
    SocketAddress(const sockaddr* addr, socklen_t len);
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t size() const { return size_; }
    int family() const { return storage_.ss_family; }
    std::uint16_t port() const;
    SocketAddress with_port(std::uint16_t port) const;
    // The four bytes of an IPv4 address, also when it is written as an IPv4-mapped IPv6 address.
    std::optional<std::array<std::uint8_t, 4>> ipv4() const;
    // Whether both name the same host (the port is not compared).
    bool same_host(const SocketAddress& other) const;
    std::string host_text() const;

private:
    sockaddr_storage storage_{};
    socklen_t size_ = 0;
};

// A connected TCP stream on a non-blocking socket. Every wait (connecting, reading, writing) has a
// limit; a stream whose wait ran out or was stopped is shut down, so a late answer can never be taken
// for the reply to a later request. Failures throw FtpError with the client's texts.
class TcpStream {
public:
    TcpStream() = default;
    TcpStream(UniqueFd fd, Duration wait_limit) : fd_(std::move(fd)), wait_limit_(wait_limit) {}

    // Resolves host and port with the system resolver and tries the addresses in its order; the first
    // connection that succeeds is used, otherwise the last attempt's error counts.
    static TcpStream connect(const std::string& host, std::uint16_t port, Duration connect_limit, Duration wait_limit,
                             const std::stop_token& stop = {});
    static TcpStream connect(const SocketAddress& address, Duration connect_limit, Duration wait_limit,
                             const std::stop_token& stop = {});

    void set_wait_limit(Duration limit) { wait_limit_ = limit; }
    Duration wait_limit() const { return wait_limit_; }
    void set_bounds(WaitBounds bounds) { bounds_ = std::move(bounds); }
    const WaitBounds& bounds() const { return bounds_; }

    void write_all(std::string_view bytes);
    // Up to `size` bytes; 0 at the end of the stream.
    std::size_t read_some(char* out, std::size_t size);
    // Replaces `line` with the next line through its LF (or the rest before the end of the stream);
    // false when the stream ended before any byte. A line longer than max_bytes throws FtpLineTooLong.
    bool read_line(std::string& line, std::size_t max_bytes);
    // Tells the peer that nothing more will be written.
    void finish_writing();
    // Ends both directions; later writes fail and reads see the end.
    void shut_down();
    void close() { fd_.reset(); }

    SocketAddress peer_address() const;
    SocketAddress local_address() const;

private:
    void wait_for(short events);
    // Throws, shutting the stream, once a stop was asked for or the overall deadline passed.
    void check_bounds();

    UniqueFd fd_;
    Duration wait_limit_{0};
    WaitBounds bounds_;
    std::string buffer_;
    std::size_t begin_ = 0;
};

// A listening socket for one incoming data connection.
class TcpListener {
public:
    // Listens on `local`'s host with a port the system picks.
    static TcpListener listen_on(const SocketAddress& local);
    std::uint16_t port() const;
    // The first connection whose peer is `expected`'s host; connections from other hosts are closed.
    // None within the limit: the timed-out connection error.
    TcpStream accept_from(const SocketAddress& expected, Duration limit, Duration wait_limit,
                          const std::stop_token& stop = {});

private:
    explicit TcpListener(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace k5::ftp
