#pragma once
// Plain TCP peers on 127.0.0.1 for the forwarding tests: a target server behind the tunnel and a client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.hpp"

namespace k5::test {

inline sockaddr_in loopback(std::uint16_t port, const char* ip = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    a.sin_port = htons(port);
    return a;
}

// A port nobody listens on right now.
inline std::uint16_t unused_port() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A socket listening on 127.0.0.1, on a port the system picks.
inline UniqueFd listening_socket(int backlog) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(0);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), backlog) != 0)
        throw std::runtime_error("cannot listen");
    return fd;
}

inline std::uint16_t port_of(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A connected client socket, or -1 with errno (ECONNREFUSED when nothing listens).
inline UniqueFd connect_to(std::uint16_t port, const char* ip = "127.0.0.1") {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(port, ip);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        int err = errno;
        fd.reset();
        errno = err;
    }
    return fd;
}

inline bool send_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything until the peer ends its sending (or 30 s of silence).
inline std::string read_to_end(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30'000) <= 0) break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Exactly `n` bytes, or fewer if the stream ends first.
inline std::string read_exactly(int fd, std::size_t n) {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30'000) <= 0) break;
        ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

// A TCP server on 127.0.0.1. Echo: sends back whatever comes, and ends its sending when the client does.
// Count: reads until the client ends its sending, then answers "<bytes read>\n" and closes, so the answer
// can only arrive through a half-closed connection.
class TargetServer {
public:
    enum class Mode { Echo, Count };
    explicit TargetServer(Mode mode) : mode_(mode), fd_(listening_socket(64)), port_(port_of(fd_.get())) {
        thread_ = std::thread([this] { accept_loop(); });
    }
    ~TargetServer() {
        stop_ = true;
        ::shutdown(fd_.get(), SHUT_RDWR);
        thread_.join();
        std::lock_guard lock(mu_);
        for (auto& t : clients_) t.join();
    }
    std::uint16_t port() const { return port_; }

private:
    void accept_loop() {
        while (!stop_) {
            int c = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (stop_ || errno == EINVAL) return;
                continue;
            }
            std::lock_guard lock(mu_);
            clients_.emplace_back([this, c] { serve(UniqueFd(c)); });
        }
    }
    void serve(UniqueFd c) {
        char buf[65536];
        std::size_t total = 0;
        for (;;) {
            ssize_t n = ::recv(c.get(), buf, sizeof buf, 0);
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
            if (mode_ == Mode::Echo && !send_all(c.get(), std::string(buf, static_cast<std::size_t>(n)))) return;
        }
        if (mode_ == Mode::Count) send_all(c.get(), std::to_string(total) + "\n");
        ::shutdown(c.get(), SHUT_WR);
        read_to_end(c.get());
    }

    Mode mode_;
    UniqueFd fd_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::vector<std::thread> clients_;
};

// A server on 127.0.0.1 that never says a word: the system completes each TCP handshake into its backlog and
// nothing ever reads or answers, so a client waiting for a greeting waits until its own limit. Closing it
// resets every connection it holds.
class SilentServer {
public:
    SilentServer() : fd_(listening_socket(4096)), port_(port_of(fd_.get())) {}
    std::uint16_t port() const { return port_; }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
    std::uint16_t port_;
};

// One whole exchange through `port`: sends `data` on a thread of its own while reading, ends its sending,
// and answers everything that came back until the other side ended its sending.
inline std::string exchange(std::uint16_t port, const std::string& data) {
    UniqueFd c = connect_to(port);
    if (c.get() < 0) return "<connect failed>";
    std::thread writer([&] {
        send_all(c.get(), data);
        ::shutdown(c.get(), SHUT_WR);
    });
    std::string got = read_to_end(c.get());
    writer.join();
    return got;
}

}  // namespace k5::test
