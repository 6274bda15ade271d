// A local-to-remote forward against OpenSSH's `ssh -N -L` through the same loopback sshd, in one run:
// 1 GiB from a client to a sink behind the tunnel, then 200 short connections one after another (connect,
// 1 KiB each way, close). Run as root (the sshd fixture adds a test user). Diagnostic lines go to standard
// output; the results go to standard error: bench_port_forward > /dev/null
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "core/ids.hpp"
#include "remote/port_forward/port_forwards.hpp"
#include "unit/port_forward/tcp_peers.hpp"

using namespace k5;
using namespace k5::bench;

namespace {

constexpr std::size_t kBulk = 1ull << 30;
constexpr int kShortConnections = 200;
constexpr std::size_t kShortSize = 1024;
constexpr int kRounds = 3;

class NoEvents : public EventSink {
public:
    bool emit(const std::string&, const Json&) override { return true; }
};

// Behind the tunnel: answers 1 KiB once 1 KiB has come, swallows the rest, and closes after the client's end.
class Sink {
public:
    Sink() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a = test::loopback(0);
        socklen_t len = sizeof a;
        ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_.get(), 256);
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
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
    std::uint16_t port_ = 0;
};

// Sends `bytes` through the forward at `port` and waits for the whole answer and the sink's close.
bool transfer(std::uint16_t port, std::size_t bytes) {
    UniqueFd c = test::connect_to(port);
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

double bulk(std::uint16_t port) {
    auto t = Clock::now();
    if (!transfer(port, kBulk)) std::fprintf(stderr, "bulk transfer through %u failed\n", port);
    return seconds_since(t);
}

double short_ones(std::uint16_t port) {
    auto t = Clock::now();
    for (int i = 0; i < kShortConnections; ++i)
        if (!transfer(port, kShortSize)) std::fprintf(stderr, "short connection %d through %u failed\n", i, port);
    return seconds_since(t);
}

// OpenSSH's own forward, as a child process stopped by its PID.
class OpenSshForward {
public:
    OpenSshForward(const test::SshdServer& sshd, const std::string& key_file, std::uint16_t port, std::uint16_t target)
        : port_(port) {
        std::string forward = std::to_string(port) + ":127.0.0.1:" + std::to_string(target);
        std::string sshd_port = std::to_string(sshd.port());
        std::string login = std::string(test::SshdServer::kUser) + "@127.0.0.1";
        std::vector<std::string> args = {"/usr/bin/ssh", "-N",
                                         "-F",           "/dev/null",
                                         "-o",           "StrictHostKeyChecking=no",
                                         "-o",           "UserKnownHostsFile=/dev/null",
                                         "-o",           "LogLevel=ERROR",
                                         "-i",           key_file,
                                         "-p",           sshd_port,
                                         "-L",           forward,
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

}  // namespace

int main() {
    if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    test::SshdServer sshd;
    test::TempDir tmp;
    sshd.make_client_key(test::KeyForm::OpenSshEd25519);
    std::string key_file = (sshd.dir() / "client1").string();
    Sink sink;

    NoEvents events;
    SshSettings settings;
    settings.known_hosts_file = tmp / "known_hosts";
    auto manager = std::make_shared<SSHManager>(nullptr, std::move(settings));
    std::string session = manager->connect_login(sshd_login(sshd.port()), events);

    std::string server = new_uuid_v4();
    std::uint16_t ours_port = test::unused_port();
    PortForwardInput input{"bench", "local-to-remote", ours_port, "127.0.0.1", sink.port(), false, false};
    PortForwards forwards(manager);
    PortForward f = forwards.create(server, input);
    forwards.start(server, f.id, session);
    OpenSshForward theirs(sshd, key_file, test::unused_port(), sink.port());

    std::vector<double> ours_bulk, theirs_bulk, ours_short, theirs_short;
    for (int round = 0; round < kRounds; ++round) {
        ours_bulk.push_back(bulk(ours_port));
        theirs_bulk.push_back(bulk(theirs.port()));
        ours_short.push_back(short_ones(ours_port));
        theirs_short.push_back(short_ones(theirs.port()));
    }
    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    double ob = best(ours_bulk), tb = best(theirs_bulk), os = best(ours_short), ts = best(theirs_short);
    std::fprintf(stderr, "best of %d rounds\n", kRounds);
    std::fprintf(
        stderr,
        "1 GiB bulk:  k5 %.2f s (%.0f MB/s), OpenSSH ssh -N -L %.2f s (%.0f MB/s), ratio %.2f (goal: at most 1.25)\n",
        ob, kBulk / ob / 1e6, tb, kBulk / tb / 1e6, ob / tb);
    std::fprintf(stderr, "%d short:   k5 %.3f s, OpenSSH ssh -N -L %.3f s, ratio %.2f (goal: at most 1.0)\n",
                 kShortConnections, os, ts, os / ts);
    forwards.stop(server, f.id);
    return 0;
}
