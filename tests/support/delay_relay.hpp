// A TCP relay on loopback that holds every byte a fixed time before passing it on, in both directions: a
// long link for the transfer benchmarks, and a link that drops for the tests (cut()). It owns its threads:
// dropping it cuts every relayed connection and joins them.
// It listens on 127.0.0.1, on a port the system picks; its target may be on another loopback address.
#pragma once

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/unique_fd.hpp"
#include "unit/port_forward/tcp_peers.hpp"

namespace k5::bench {

class DelayRelay {
public:
    // A target port of 0 is the relay's own port: an FTP server's passive data port, say, relayed from
    // 127.0.0.1 to the same port on the address the server listens on.
    DelayRelay(std::uint16_t target, std::chrono::milliseconds delay, std::string target_ip = "127.0.0.1")
        : target_(target),
          target_ip_(std::move(target_ip)),
          delay_(delay),
          listen_(test::listening_socket(16)),
          port_(test::port_of(listen_.get())) {
        if (target_ == 0) target_ = port_;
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

    // The bytes carried from the target back to the clients so far.
    std::uint64_t bytes_back() const { return back_.load(); }

    // Cuts every connection relayed so far, as a network that drops them would; new ones are relayed.
    void cut() {
        std::lock_guard lock(mu_);
        for (const auto& s : sockets_) ::shutdown(s.get(), SHUT_RDWR);
    }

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

    void accept_loop() {
        for (;;) {
            UniqueFd c(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (c.get() < 0) return;
            UniqueFd s = test::connect_to(target_, target_ip_.c_str());
            if (s.get() < 0) continue;
            for (int fd : {c.get(), s.get()}) {
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            std::lock_guard lock(mu_);
            relay(c.get(), s.get(), nullptr);
            relay(s.get(), c.get(), &back_);
            sockets_.push_back(std::move(c));
            sockets_.push_back(std::move(s));
        }
    }

    // Starts the two threads that carry `from` to `to`, counting into `carried` when given; called under mu_.
    void relay(int from, int to, std::atomic<std::uint64_t>* carried) {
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
                    if (carried) *carried += static_cast<std::uint64_t>(w);
                }
            }
        });
    }

    std::uint16_t target_;
    std::string target_ip_;
    std::chrono::milliseconds delay_;
    UniqueFd listen_;
    std::uint16_t port_;
    std::mutex mu_;                      // guards sockets_ and threads_
    std::vector<UniqueFd> sockets_;      // both ends of every relayed connection
    std::vector<std::jthread> threads_;  // declared after the sockets, so they are joined before the sockets close
    std::atomic<std::uint64_t> back_{0};
    std::jthread acceptor_;
};

}  // namespace k5::bench
