// A TCP relay on loopback that holds every byte a fixed time before passing it on, in both directions: a
// long link for the transfer benchmarks. It owns its threads: dropping it cuts every relayed connection and
// joins them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/unique_fd.hpp"

namespace k5::bench {

class DelayRelay {
public:
    DelayRelay(std::uint16_t target, std::chrono::milliseconds delay) : target_(target), delay_(delay) {
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        int one = 1;
        ::setsockopt(listen_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listen_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_.get(), 16) != 0 ||
            ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("the delaying relay cannot listen");
        port_ = ntohs(a.sin_port);
        acceptor_ = std::jthread([this] { accept_loop(); });
    }
    ~DelayRelay() {
        // A shut listening socket ends the accept; shut connections end their readers, and the writers
        // see their pipes closed.
        ::shutdown(listen_.get(), SHUT_RDWR);
        acceptor_.join();
        std::lock_guard lock(mu_);
        for (const auto& s : sockets_) ::shutdown(s.get(), SHUT_RDWR);
        for (auto& t : threads_) t.request_stop();
        threads_.clear();  // joins
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    std::uint16_t port() const { return port_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Piece {
        Clock::time_point due;
        std::vector<char> bytes;
    };
    // The bytes read from one side, waiting for their time to go out on the other.
    struct Pipe {
        std::mutex mu;
        std::condition_variable_any cv;
        std::deque<Piece> q;
        bool done = false;
    };

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    void accept_loop() {
        for (;;) {
            UniqueFd c(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (c.get() < 0) return;
            UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in a = loopback(target_);
            if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) continue;
            for (int fd : {c.get(), s.get()}) {
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            std::lock_guard lock(mu_);
            relay(c.get(), s.get());
            relay(s.get(), c.get());
            sockets_.push_back(std::move(c));
            sockets_.push_back(std::move(s));
        }
    }

    // Starts the two threads that carry `from` to `to`; called under mu_.
    void relay(int from, int to) {
        auto pipe = std::make_shared<Pipe>();
        threads_.emplace_back([=, this] {
            std::vector<char> buf(1 << 18);
            for (;;) {
                ssize_t n = ::read(from, buf.data(), buf.size());
                std::lock_guard lock(pipe->mu);
                if (n <= 0) {
                    pipe->done = true;
                    pipe->cv.notify_all();
                    return;
                }
                pipe->q.push_back({Clock::now() + delay_, {buf.begin(), buf.begin() + n}});
                pipe->cv.notify_all();
            }
        });
        threads_.emplace_back([=](std::stop_token stop) {
            for (;;) {
                Piece p;
                {
                    std::unique_lock lock(pipe->mu);
                    if (!pipe->cv.wait(lock, stop, [&] { return pipe->done || !pipe->q.empty(); })) return;
                    if (pipe->q.empty()) {
                        ::shutdown(to, SHUT_WR);
                        return;
                    }
                    p = std::move(pipe->q.front());
                    pipe->q.pop_front();
                }
                std::this_thread::sleep_until(p.due);
                for (std::size_t off = 0; off < p.bytes.size();) {
                    ssize_t w = ::send(to, p.bytes.data() + off, p.bytes.size() - off, MSG_NOSIGNAL);
                    if (w <= 0) return;
                    off += static_cast<std::size_t>(w);
                }
            }
        });
    }

    std::uint16_t target_;
    std::chrono::milliseconds delay_;
    UniqueFd listen_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    std::uint16_t port_ = 0;
    std::mutex mu_;                      // guards sockets_ and threads_
    std::vector<UniqueFd> sockets_;      // both ends of every relayed connection
    std::vector<std::jthread> threads_;  // declared after the sockets, so they are joined before the sockets close
    std::jthread acceptor_;
};

}  // namespace k5::bench
