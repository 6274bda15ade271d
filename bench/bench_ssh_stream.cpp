// Streams 200 MiB of random data, base64-encoded, through an SSH terminal session until the output events
// have reached a consumer in the core, and has OpenSSH's ssh do the same into /dev/null, in one run against
// one loopback sshd. Run as root (the sshd fixture adds a test user). The session's diagnostic lines go to
// standard output; the results go to standard error: bench_ssh_stream > /dev/null
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "bench_support.hpp"

using namespace k5;
using namespace k5::bench;

namespace {

constexpr const char* kStream = "head -c 209715200 /dev/urandom | base64";
constexpr const char* kEndMark = "BENCH-42-END";  // printed by `echo BENCH-$((40+2))-END`, so never the echo

// Counts the bytes of every output event and notes when the end mark has come by.
class CountingSink : public EventSink {
public:
    bool emit(const std::string& name, const Json& payload) override {
        if (name.rfind("ssh-output-", 0) != 0) return true;
        std::lock_guard lock(mu_);
        for (std::uint8_t b : payload.get_binary()) {
            tail_.push_back(static_cast<char>(b));
            ++bytes_;
        }
        if (tail_.find(kEndMark) != std::string::npos) {
            done_ = true;
            cv_.notify_all();
        }
        if (tail_.size() > 64) tail_.erase(0, tail_.size() - 32);
        return true;
    }
    void wait_done() {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return done_; });
    }
    std::size_t bytes() {
        std::lock_guard lock(mu_);
        return bytes_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::string tail_;
    std::size_t bytes_ = 0;
    bool done_ = false;
};

double run_openssh(const test::SshdServer& server, const std::string& key_file, const std::string& command) {
    std::string cmd =
        "ssh -tt -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
        " -i " +
        key_file + " -p " + std::to_string(server.port()) + " " + test::SshdServer::kUser + "@127.0.0.1 '" + command +
        "' > /dev/null";
    auto t = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ssh failed: %s\n", cmd.c_str());
    return seconds_since(t);
}

}  // namespace

int main() {
    if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    test::SshdServer server;
    test::TempDir tmp;
    server.make_client_key(test::KeyForm::OpenSshEd25519);
    std::string key_file = (server.dir() / "client1").string();

    double ours = 0;
    std::size_t bytes = 0;
    {
        CountingSink sink;
        SshSettings settings;
        settings.known_hosts_file = tmp / "known_hosts";
        server.trust_in(settings.known_hosts_file);
        SSHManager manager(nullptr, std::move(settings));
        std::string id = manager.connect_login(sshd_login(server.port()), sink);
        std::string input = std::string(kStream) + "; echo BENCH-$((40+2))-END\n";
        auto t = Clock::now();
        manager.send_input(id, {input.begin(), input.end()});
        sink.wait_done();
        ours = seconds_since(t);
        bytes = sink.bytes();
    }

    // The connection itself is set up outside our measurement, so take it out of OpenSSH's too.
    double ssh_setup = run_openssh(server, key_file, "true");
    double ssh_total = run_openssh(server, key_file, kStream);
    double theirs = ssh_total - ssh_setup;

    std::fprintf(stderr, "streamed %zu bytes of terminal output\n", bytes);
    std::fprintf(stderr, "k5 session to events: %.2f s (%.1f MB/s)\n", ours, bytes / ours / 1e6);
    std::fprintf(stderr, "OpenSSH ssh to /dev/null: %.2f s (%.2f s with its connection setup)\n", theirs, ssh_total);
    std::fprintf(stderr, "ratio k5 / OpenSSH: %.2f (goal: at most 2)\n", ours / theirs);
    return 0;
}
