// First the threads of the whole process while 2,000 forwarded connections are open at once (eight
// local-to-remote forwards of 250 clients, each client's bytes seen arriving behind the tunnel). Then a
// local-to-remote forward against OpenSSH's `ssh -N -L` through the same loopback sshd, in one run: 1 GiB
// from a client to a sink behind the tunnel, then 200 short connections one after another (connect, 1 KiB
// each way, close). Then the same two against a dynamic forward and OpenSSH's `ssh -N -D`, each
// connection a SOCKS5 CONNECT to "localhost" (resolved by the server). Run as root (the sshd fixture adds a test user).
// Diagnostic lines go to standard output; the results go to standard error: bench_port_forward > /dev/null
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "core/ids.hpp"
#include "core/runtime.hpp"
#include "remote/port_forward/port_forwards.hpp"
#include "support/thread_count.hpp"
#include "unit/port_forward/tcp_peers.hpp"

using namespace k5;
using namespace k5::bench;

namespace {

constexpr std::size_t kBulk = 1ull << 30;
constexpr int kShortConnections = 200;
constexpr std::size_t kShortSize = 1024;
constexpr int kRounds = 3;
constexpr std::size_t kOpenConnections = 2000;
constexpr std::size_t kCountedForwards = 8;  // a forward relays at most kMaxForwardConnections at once
constexpr int kWaitMs = 60'000;

// Behind the tunnel: answers 1 KiB once 1 KiB has come, swallows the rest, and closes after the client's end.
class Sink {
public:
    Sink() : fd_(test::listening_socket(256)), port_(test::port_of(fd_.get())) {
        std::thread([fd = fd_.get()] {
            for (;;) {
                int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) return;
                std::thread([c] {
                    UniqueFd conn(c);
                    std::vector<char> buf(256 << 10);
                    std::size_t total = 0;
                    bool answered = false;
                    for (;;) {
                        ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
                        if (n <= 0) break;
                        total += static_cast<std::size_t>(n);
                        if (!answered && total >= kShortSize) {
                            test::send_all(c, std::string(kShortSize, 'r'));
                            answered = true;
                        }
                    }
                }).detach();
            }
        }).detach();
    }
    std::uint16_t port() const { return port_; }

private:
    UniqueFd fd_;
    std::uint16_t port_;
};

// Behind the tunnel for the thread count: keeps every connection it is given and never answers. Its
// connections are taken on the caller's thread, so it adds no thread to the count.
class Holder {
public:
    Holder() : fd_(test::listening_socket(4096)), port_(test::port_of(fd_.get())) {}
    std::uint16_t port() const { return port_; }

    // Takes connections until `n` are held; false if one did not come in time.
    bool take(std::size_t n) {
        while (held_.size() < n) {
            pollfd p{fd_.get(), POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0) return false;
            held_.emplace_back(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        }
        return true;
    }
    // True once every held connection has a byte to read: each client's relay carries data.
    bool each_got_a_byte() {
        char c;
        for (const auto& h : held_) {
            pollfd p{h.get(), POLLIN, 0};
            if (::poll(&p, 1, kWaitMs) <= 0 || ::recv(h.get(), &c, 1, 0) != 1) return false;
        }
        return true;
    }

private:
    UniqueFd fd_;
    std::uint16_t port_;
    std::vector<UniqueFd> held_;
};

// The threads of the whole process while kOpenConnections forwarded connections are open through `session`.
void count_threads(PortForwards& forwards, const std::string& session) {
    Runtime::shared();  // the app's runtime runs from start-up; it opens the forwards' SSH channels
    std::size_t before = test::thread_count();
    Holder holder;
    std::string server = new_uuid_v4();
    std::vector<std::uint16_t> ports;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < kCountedForwards; ++i) {
        ports.push_back(test::unused_port());
        PortForwardInput input{"count", "local-to-remote", ports.back(), "127.0.0.1", holder.port(), false, false};
        ids.push_back(forwards.create(server, input).id);
        forwards.start(server, ids.back(), session);
    }
    std::vector<UniqueFd> clients;
    bool sent = true;
    for (std::size_t i = 0; i < kOpenConnections && sent; ++i) {
        clients.push_back(test::connect_to(ports[i % kCountedForwards]));
        sent = clients.back().get() >= 0 && test::send_all(clients.back().get(), "x");
    }
    if (!sent || !holder.take(kOpenConnections) || !holder.each_got_a_byte())
        std::fprintf(stderr, "not every one of %zu clients reached the target through the forwards\n",
                     kOpenConnections);
    else
        std::fprintf(stderr,
                     "%zu open forwarded connections: %zu threads in the whole process, %zu before the first "
                     "forward started (the app's runtime, the SSH session, the relay loop and the bench's own 2) "
                     "(goal: under 64)\n",
                     kOpenConnections, test::thread_count(), before);
    for (const auto& id : ids) forwards.remove(server, id);
}

// A client of the forward at `port`; through a SOCKS proxy when `socks_target` is set, asking for
// localhost:socks_target by name. Closed (-1) when the proxy does not grant it.
UniqueFd open_client(std::uint16_t port, std::uint16_t socks_target) {
    UniqueFd c = test::connect_to(port);
    if (c.get() < 0 || socks_target == 0) return c;
    std::string request = std::string("\x05\x01\x00\x05\x01\x00\x03\x09", 8) + "localhost" +
                          static_cast<char>(socks_target >> 8) + static_cast<char>(socks_target & 0xFF);
    if (!test::send_all(c.get(), request) ||
        test::read_exactly(c.get(), 12).substr(0, 4) != std::string("\x05\x00\x05\x00", 4))
        return UniqueFd();
    return c;
}

// Sends `bytes` through the forward at `port` and waits for the whole answer and the sink's close.
bool transfer(std::uint16_t port, std::size_t bytes, std::uint16_t socks_target) {
    UniqueFd c = open_client(port, socks_target);
    if (c.get() < 0) return false;
    std::thread writer([&] {
        std::string chunk(std::min<std::size_t>(bytes, 256 << 10), 'x');
        for (std::size_t sent = 0; sent < bytes; sent += chunk.size()) test::send_all(c.get(), chunk);
        ::shutdown(c.get(), SHUT_WR);
    });
    std::string answer = test::read_to_end(c.get());
    writer.join();
    return answer.size() == kShortSize;
}

double bulk(std::uint16_t port, std::uint16_t socks_target = 0) {
    auto t = Clock::now();
    if (!transfer(port, kBulk, socks_target)) std::fprintf(stderr, "bulk transfer through %u failed\n", port);
    return seconds_since(t);
}

double short_ones(std::uint16_t port, std::uint16_t socks_target = 0) {
    auto t = Clock::now();
    for (int i = 0; i < kShortConnections; ++i)
        if (!transfer(port, kShortSize, socks_target))
            std::fprintf(stderr, "short connection %d through %u failed\n", i, port);
    return seconds_since(t);
}

// OpenSSH's own forward, as a child process stopped by its PID: `option` "-L" with "port:host:target",
// or "-D" with the port alone.
class OpenSshForward {
public:
    OpenSshForward(const test::SshdServer& sshd, const std::string& key_file, std::uint16_t port,
                   const std::string& option, const std::string& forward)
        : port_(port) {
        std::string sshd_port = std::to_string(sshd.port());
        std::string login = std::string(test::SshdServer::kUser) + "@127.0.0.1";
        std::vector<std::string> args = {"/usr/bin/ssh", "-N",
                                         "-F",           "/dev/null",
                                         "-o",           "StrictHostKeyChecking=no",
                                         "-o",           "UserKnownHostsFile=/dev/null",
                                         "-o",           "LogLevel=ERROR",
                                         "-i",           key_file,
                                         "-p",           sshd_port,
                                         option,         forward,
                                         login};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        for (int i = 0; i < 500 && test::connect_to(port).get() < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~OpenSshForward() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
};

// Our forward at `ours` against OpenSSH's at `theirs` (started with `option`), best of kRounds each.
void compare(std::uint16_t ours, std::uint16_t theirs, std::uint16_t socks_target, const char* option) {
    std::vector<double> ours_bulk, theirs_bulk, ours_short, theirs_short;
    for (int round = 0; round < kRounds; ++round) {
        ours_bulk.push_back(bulk(ours, socks_target));
        theirs_bulk.push_back(bulk(theirs, socks_target));
        ours_short.push_back(short_ones(ours, socks_target));
        theirs_short.push_back(short_ones(theirs, socks_target));
    }
    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    double ob = best(ours_bulk), tb = best(theirs_bulk), os = best(ours_short), ts = best(theirs_short);
    std::fprintf(stderr,
                 "1 GiB bulk:  k5 %.2f s (%.0f MB/s), OpenSSH ssh -N %s %.2f s (%.0f MB/s), ratio %.2f (goal: at most "
                 "1.0)\n",
                 ob, kBulk / ob / 1e6, option, tb, kBulk / tb / 1e6, ob / tb);
    std::fprintf(stderr, "%d short:   k5 %.3f s, OpenSSH ssh -N %s %.3f s, ratio %.2f (goal: at most 1.0)\n",
                 kShortConnections, os, option, ts, os / ts);
}

}  // namespace

int main() {
    // 2,000 clients and as many held connections here, and the sshd (which inherits the limit) as many again.
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_max < 3 * kOpenConnections) {
        std::fprintf(stderr, "the open-file limit is below %zu\n", 3 * kOpenConnections);
        return 1;
    }
    if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    test::SshdServer sshd;
    test::TempDir tmp;
    sshd.make_client_key(test::KeyForm::OpenSshEd25519);
    std::string key_file = (sshd.dir() / "client1").string();
    Sink sink;

    NullSink events;
    SshSettings settings;
    settings.known_hosts_file = tmp / "known_hosts";
    auto manager = std::make_shared<SSHManager>(nullptr, std::move(settings));
    sshd.trust_in(tmp / "known_hosts");
    std::string session = manager->connect_login(sshd_login(sshd.port()), events);

    std::string server = new_uuid_v4();
    std::uint16_t ours_port = test::unused_port();
    PortForwardInput input{"bench", "local-to-remote", ours_port, "127.0.0.1", sink.port(), false, false};
    PortForwards forwards(manager);
    count_threads(forwards, session);
    PortForward f = forwards.create(server, input);
    forwards.start(server, f.id, session);
    std::uint16_t theirs_port = test::unused_port();
    OpenSshForward theirs(sshd, key_file, theirs_port, "-L",
                          std::to_string(theirs_port) + ":127.0.0.1:" + std::to_string(sink.port()));
    std::fprintf(stderr, "best of %d rounds\n", kRounds);
    compare(ours_port, theirs.port(), 0, "-L");
    forwards.stop(server, f.id);

    PortForward d = forwards.create(server, {"bench", "dynamic", test::unused_port(), "", 0, false, false});
    forwards.start(server, d.id, session);
    std::uint16_t theirs_socks = test::unused_port();
    OpenSshForward theirs_dynamic(sshd, key_file, theirs_socks, "-D", std::to_string(theirs_socks));
    compare(d.input.local_port, theirs_socks, sink.port(), "-D");
    forwards.stop(server, d.id);
    return 0;
}
