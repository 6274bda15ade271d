/*
 * Wraps non-blocking TCP sockets for the FTP client: connecting by name or address, buffered
 * reading of reply lines, raw reads and writes for data, and a listener that accepts one data
 * connection from an expected host. Connecting, accepting and waiting on a stream go through
 * poll_until, which wakes at least every 100 ms when a stop token can fire, so a stop is noticed
 * within a tenth of a second. A stream also checks its bounds (stop token and optional overall
 * deadline) before each send or recv, and shuts its socket down before throwing on a stop,
 * time-out or overrun. SocketAddress copies a sockaddr and compares hosts, taking IPv4-mapped IPv6
 * addresses as IPv4.
 */
#include "remote/ftp/tcp_stream.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "remote/ftp/ftp_error.hpp"

namespace k5::ftp {

namespace {

// A negative time becomes 0, so poll returns at once; large values are capped at 2^30 ms so the
// cast to int cannot overflow.
int poll_ms(Duration d) { return d.count() < 0 ? 0 : static_cast<int>(std::min<long long>(d.count(), 1 << 30)); }

// A stop is looked at this often while a wait goes on.
constexpr Duration kStopCheck{100};

// Waits for `events` until `deadline`; false when the time ran out. Throws FtpStopped once a stop was asked for.
bool poll_until(int fd, short events, Clock::time_point deadline, const std::stop_token& stop = {}) {
    // With a stop possible and more than 100 ms left, it polls in 100 ms slices and loops,
    // checking the token each turn: 350 ms left polls 100, 100, 100, then 50. Without a stop token
    // it polls once for the whole time. EINTR restarts the loop with the time left recomputed.
    for (;;) {
        if (stop.stop_requested()) throw FtpStopped();
        pollfd p{fd, events, 0};
        auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
        bool sliced = stop.stop_possible() && left > kStopCheck;
        int r = ::poll(&p, 1, poll_ms(sliced ? kStopCheck : left));
        if (r > 0) return true;
        // poll's milliseconds may end a hair early: the time is up only once the clock says so
        if (r == 0 && !sliced && Clock::now() >= deadline) return false;
        if (r < 0 && errno != EINTR) throw connection_error(errno);
    }
}

// Created non-blocking and close-on-exec; every wait on the socket is then done by poll.
UniqueFd open_socket(int family) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw connection_error(errno);
    return UniqueFd(fd);
}

}  // namespace

// Copies at most the storage's size, so an oversize length cannot overrun it.
SocketAddress::SocketAddress(const sockaddr* addr, socklen_t len) {
    size_ = std::min<socklen_t>(len, sizeof storage_);
    std::memcpy(&storage_, addr, size_);
}

// In host byte order; 0 for any family other than IPv4 or IPv6.
std::uint16_t SocketAddress::port() const {
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
    return 0;
}

// The port is changed only for IPv4 and IPv6; other families come back unchanged.
SocketAddress SocketAddress::with_port(std::uint16_t port) const {
    SocketAddress out = *this;
    if (family() == AF_INET) reinterpret_cast<sockaddr_in*>(&out.storage_)->sin_port = htons(port);
    if (family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&out.storage_)->sin6_port = htons(port);
    return out;
}

// Also gives the four bytes of an IPv4-mapped IPv6 address (::ffff:a.b.c.d, its last four bytes);
// none for any other IPv6 address.
std::optional<std::array<std::uint8_t, 4>> SocketAddress::ipv4() const {
    std::array<std::uint8_t, 4> out{};
    if (family() == AF_INET) {
        std::memcpy(out.data(), &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, 4);
        return out;
    }
    if (family() == AF_INET6) {
        const auto* a6 = &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(a6)) {
            std::memcpy(out.data(), a6->s6_addr + 12, 4);
            return out;
        }
    }
    return std::nullopt;
}

bool SocketAddress::same_host(const SocketAddress& other) const {
    auto a = ipv4(), b = other.ipv4();
    if (a || b) return a == b;
    if (family() != AF_INET6 || other.family() != AF_INET6) return false;
    const auto* x = reinterpret_cast<const sockaddr_in6*>(&storage_);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(&other.storage_);
    return std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0 && x->sin6_scope_id == y->sin6_scope_id;
}

// Numeric text; empty for another family or when inet_ntop fails, since buf starts empty.
std::string SocketAddress::host_text() const {
    char buf[INET6_ADDRSTRLEN] = "";
    if (family() == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr, buf, sizeof buf);
    else if (family() == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr, buf, sizeof buf);
    return buf;
}

// Resolves the name for any family and tries each address in order, each with the full connect
// limit; the first that connects wins. A stop ends the search at once; other failures are kept and
// the last one thrown when every address failed.
TcpStream TcpStream::connect(const std::string& host, std::uint16_t port, Duration connect_limit, Duration wait_limit,
                             const std::stop_token& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A NUL would cut the name short and reach a different host.
    bool resolved = host.find('\0') == std::string::npos &&
                    ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(resolved ? found : nullptr, ::freeaddrinfo);
    // A name holding a NUL, or one that does not resolve, fails here.
    if (!list) throw FtpError("Connection error: could not resolve to any addresses");
    std::optional<FtpError> last;
    for (addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
        try {
            return connect(SocketAddress(ai->ai_addr, ai->ai_addrlen), connect_limit, wait_limit, stop);
        } catch (const FtpStopped&) {
            throw;
        } catch (const FtpError& e) {
            last = e;
        }
    }
    throw *last;
}

// A non-blocking connect normally answers EINPROGRESS; the socket turning writable ends the wait,
// and SO_ERROR then tells success from a refused or failed connect. The connect limit bounds only
// this wait, and wait_limit is kept for later reads and writes.
TcpStream TcpStream::connect(const SocketAddress& address, Duration connect_limit, Duration wait_limit,
                             const std::stop_token& stop) {
    UniqueFd fd = open_socket(address.family());
    if (::connect(fd.get(), address.get(), address.size()) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) throw connection_error(errno);
        if (!poll_until(fd.get(), POLLOUT, Clock::now() + connect_limit, stop)) throw connection_error(ETIMEDOUT);
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) throw connection_error(errno);
        if (err != 0) throw connection_error(err);
    }
    return TcpStream(std::move(fd), wait_limit);
}

// Each wait may last wait_limit but never past the overall deadline: with a 30 s limit and 5 s
// left before the deadline it waits 5 s and then throws FtpOverallLimit instead of a time-out.
void TcpStream::wait_for(short events) {
    if (fd_.get() < 0) throw connection_error(ENOTCONN);
    Clock::time_point limit = Clock::now() + wait_limit_;
    bool overall = bounds_.deadline && *bounds_.deadline < limit;
    bool ready;
    try {
        ready = poll_until(fd_.get(), events, overall ? *bounds_.deadline : limit, bounds_.stop);
    } catch (const FtpError&) {
        shut_down();
        throw;
    }
    if (!ready) {
        shut_down();
        if (overall) throw FtpOverallLimit(bounds_.deadline_text);
        throw connection_error(ETIMEDOUT);
    }
}

// Runs before every send and recv, so a busy stream that never has to wait still honours a stop or
// the deadline; ENOTCONN when there is no descriptor.
void TcpStream::check_bounds() {
    if (fd_.get() < 0) throw connection_error(ENOTCONN);
    if (bounds_.stop.stop_requested()) {
        shut_down();
        throw FtpStopped();
    }
    if (bounds_.deadline && Clock::now() >= *bounds_.deadline) {
        shut_down();
        throw FtpOverallLimit(bounds_.deadline_text);
    }
}

// Reads and writes are tried first and wait only when the socket is not ready: a busy transfer then costs
// one system call per chunk, and the bounds are still looked at before each.
void TcpStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        check_bounds();
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the error comes back as EPIPE and
        // is thrown instead.
        ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) throw connection_error(errno);
            wait_for(POLLOUT);
            continue;
        }
        // send may take only part of the bytes; the rest goes on the next turn.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t TcpStream::read_some(char* out, std::size_t size) {
    // Bytes already buffered by read_line are handed out first, so a caller switching from lines
    // to raw reads loses none.
    if (begin_ < buffer_.size()) {
        std::size_t n = std::min(size, buffer_.size() - begin_);
        std::memcpy(out, buffer_.data() + begin_, n);
        begin_ += n;
        return n;
    }
    for (;;) {
        check_bounds();
        ssize_t n = ::recv(fd_.get(), out, size, 0);
        // 0 means the peer closed.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw connection_error(errno);
        wait_for(POLLIN);
    }
}

// Returns one line including its '\n'; bytes after the newline stay in buffer_ for the next call.
// At end of stream a last unterminated piece is returned with true, and false only when nothing
// was read.
bool TcpStream::read_line(std::string& line, std::size_t max_bytes) {
    line.clear();
    for (;;) {
        std::size_t lf = buffer_.find('\n', begin_);
        std::size_t take = (lf == std::string::npos ? buffer_.size() : lf + 1) - begin_;
        // E.g. max 1000 with 990 bytes gathered and 20 more up to the newline: the stream is shut
        // down and FtpLineTooLong thrown.
        if (line.size() + take > max_bytes) {
            shut_down();
            throw FtpLineTooLong();
        }
        line.append(buffer_, begin_, take);
        begin_ += take;
        // A fully used buffer is emptied so it does not grow from read to read.
        if (begin_ == buffer_.size()) {
            buffer_.clear();
            begin_ = 0;
        }
        if (lf != std::string::npos) return true;
        char chunk[16384];
        std::size_t n = read_some(chunk, sizeof chunk);
        if (n == 0) return !line.empty();
        buffer_.assign(chunk, n);
    }
}

// Half-closes so the peer sees the end of the data while reads still work; ENOTCONN is tolerated.
void TcpStream::finish_writing() {
    if (fd_.get() >= 0 && ::shutdown(fd_.get(), SHUT_WR) != 0 && errno != ENOTCONN) throw connection_error(errno);
}

// Shuts both directions without closing, so the descriptor stays owned while further reads and
// writes fail or see end of stream; buffered bytes are dropped.
void TcpStream::shut_down() {
    if (fd_.get() >= 0) ::shutdown(fd_.get(), SHUT_RDWR);
    buffer_.clear();
    begin_ = 0;
}

SocketAddress TcpStream::peer_address() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_.get(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) throw connection_error(errno);
    return SocketAddress(reinterpret_cast<sockaddr*>(&ss), len);
}

SocketAddress TcpStream::local_address() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) throw connection_error(errno);
    return SocketAddress(reinterpret_cast<sockaddr*>(&ss), len);
}

// Port 0 lets the system pick a free port, which port() reads back; up to 4 pending connections.
TcpListener TcpListener::listen_on(const SocketAddress& local) {
    UniqueFd fd = open_socket(local.family());
    SocketAddress any_port = local.with_port(0);
    if (::bind(fd.get(), any_port.get(), any_port.size()) != 0) throw connection_error(errno);
    if (::listen(fd.get(), 4) != 0) throw connection_error(errno);
    return TcpListener(std::move(fd));
}

std::uint16_t TcpListener::port() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) throw connection_error(errno);
    return SocketAddress(reinterpret_cast<sockaddr*>(&ss), len).port();
}

// One deadline covers all attempts, so connections dropped for a wrong host do not extend it. A
// peer on another host is closed as conn goes out of scope and the wait goes on; transient accept
// errors, including a connection aborted before accept, are retried.
TcpStream TcpListener::accept_from(const SocketAddress& expected, Duration limit, Duration wait_limit,
                                   const std::stop_token& stop) {
    auto deadline = Clock::now() + limit;
    for (;;) {
        if (!poll_until(fd_.get(), POLLIN, deadline, stop)) throw connection_error(ETIMEDOUT);
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd = ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
            throw connection_error(errno);
        }
        UniqueFd conn(fd);
        if (SocketAddress(reinterpret_cast<sockaddr*>(&ss), len).same_host(expected))
            return TcpStream(std::move(conn), wait_limit);
        // someone other than the server: dropped, keep waiting for the server
    }
}

}  // namespace k5::ftp
