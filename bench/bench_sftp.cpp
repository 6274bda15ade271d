// SFTP transfers against OpenSSH's sftp (batch mode), in one run against one loopback sshd: a 1 GiB file
// down and up, and a directory of 2,000 small files both ways; then the same through a relay that adds
// 10 ms each way (20 ms round trip), with 200 small files. Prints time ratios ours / OpenSSH (goal: at
// most 1.0 on every line). Our uploads fsync each file when the server offers it, as OpenSSH's sftp does
// only with -f, so uploads are also compared with "sftp -f".
// Run as root (the sshd fixture adds a test user): bench_sftp [MiB, default 1024] > /dev/null
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/sftp_sessions.hpp"

using namespace k5;
using namespace k5::bench;
namespace fs = std::filesystem;

namespace {

// A TCP relay on loopback that holds every byte `delay` before passing it on, in both directions.
class DelayRelay {
public:
    // Opens a listening socket on loopback and starts the accept loop on a detached thread. The
    // address is built with port zero, so the kernel picks a free port, and getsockname reads that
    // port back into port_.
    DelayRelay(std::uint16_t target, std::chrono::milliseconds delay) : target_(target), delay_(delay) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_fd_, 16);
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        std::thread([this] { accept_loop(); }).detach();
    }
    std::uint16_t port() const { return port_; }

private:
    // One chunk as read from a socket, with the time it may be written to the other side.
    struct Piece {
        Clock::time_point due;
        std::vector<char> bytes;
    };
    // The queue between one direction's reader thread and its writer thread, guarded by mu. done
    // is set once the reader has seen end of file or an error.
    struct Pipe {
        std::mutex mu;
        std::condition_variable cv;
        std::deque<Piece> q;
        bool done = false;
    };

    // For each accepted client, opens a fresh connection to the target port on loopback and starts
    // one relay per direction. If the target refuses, both sockets are dropped and the loop waits
    // for the next client. The loop returns only when accept fails.
    void accept_loop() {
        for (;;) {
            int c = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(target_);
            if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(c);
                ::close(s);
                continue;
            }
            // Turns off Nagle on both sockets so small SSH packets are not held back, which would
            // add waiting on top of the configured delay.
            for (int fd : {c, s}) {
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            }
            relay(c, s);
            relay(s, c);
        }
    }

    // Runs two detached threads for one direction, sharing one Pipe. The reader stamps each chunk
    // with now plus delay_ and queues it. The writer sleeps until the front chunk is due, then
    // writes it out in full. Every chunk gets the same delay and is queued in arrival order, so
    // due times never go backwards. Each byte is therefore held about delay_, and several chunks
    // can be in flight at once rather than one per delay.
    void relay(int from, int to) {
        auto pipe = std::make_shared<Pipe>();
        std::thread([=, this] {
            // Reads up to 256 KiB (1 << 18) at a time; one read becomes one Piece.
            std::vector<char> buf(1 << 18);
            for (;;) {
                ssize_t n = ::read(from, buf.data(), buf.size());
                std::lock_guard lock(pipe->mu);
                // End of file or a read error marks the pipe done. Chunks already queued are still
                // written before the writer stops.
                if (n <= 0) {
                    pipe->done = true;
                    pipe->cv.notify_all();
                    return;
                }
                pipe->q.push_back({Clock::now() + delay_, {buf.begin(), buf.begin() + n}});
                pipe->cv.notify_all();
            }
        }).detach();
        std::thread([=] {
            for (;;) {
                Piece p;
                {
                    std::unique_lock lock(pipe->mu);
                    pipe->cv.wait(lock, [&] { return pipe->done || !pipe->q.empty(); });
                    // An empty queue after the wait means the reader is done and everything is
                    // drained. Shutting down the write half passes the end of file on to the far
                    // side.
                    if (pipe->q.empty()) {
                        ::shutdown(to, SHUT_WR);
                        return;
                    }
                    p = std::move(pipe->q.front());
                    pipe->q.pop_front();
                }
                std::this_thread::sleep_until(p.due);
                for (std::size_t off = 0; off < p.bytes.size();) {
                    ssize_t w = ::write(to, p.bytes.data() + off, p.bytes.size() - off);
                    // A failed write ends only this writer thread.
                    if (w <= 0) return;
                    off += static_cast<std::size_t>(w);
                }
            }
        }).detach();
    }

    std::uint16_t target_;
    std::chrono::milliseconds delay_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
};

// Prints one comparison line; the ratio is ours over OpenSSH's time, so below 1.0 means ours was
// faster.
void line(const std::string& what, double ours, double theirs) {
    std::fprintf(stderr, "%-40s ours %7.2f s   OpenSSH %7.2f s   ratio %.2f\n", what.c_str(), ours, theirs,
                 ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    auto bench = SftpBench::start(argc, argv);
    if (!bench) return 1;
    SftpBench& b = *bench;
    const test::TempDir& tmp = b.tmp;
    const fs::path& big = b.big;
    // The 2,000-file directory serves the loopback pass and the 200-file one the delayed pass.
    std::string small_dirs[] = {make_small_files(tmp / "small2000", 2000).string(),
                                make_small_files(tmp / "small200", 200).string()};

    // Holds each byte 10 ms each way, so a request and its reply take 20 ms more than on plain
    // loopback.
    DelayRelay relay(b.server.port(), std::chrono::milliseconds(10));
    auto timed = [](auto&& f) {
        auto t = Clock::now();
        f();
        return seconds_since(t);
    };
    std::fprintf(stderr, "file of %zu MiB\n", b.mib);
    // Runs the same rows twice: first straight to the server, then through the relay. The pass is
    // told apart only by comparing the port.
    for (std::uint16_t port : {b.server.port(), relay.port()}) {
        bool delayed = port != b.server.port();
        std::string where = delayed ? ", 20 ms round trip" : ", loopback";
        const std::string& small = small_dirs[delayed ? 1 : 0];
        std::string files = delayed ? "200 files" : "2,000 files";
        // Each pass opens its own session, so the delayed pass's handshake also goes through the
        // relay.
        auto client = b.connect(port);
        auto path = [&](const char* name) { return (tmp / name).string(); };
        double ours = timed([&] { client->download_file(big.string(), path("ours-down.bin")); });
        line("download" + where, ours, b.openssh(port, "get " + big.string() + " " + path("ssh-down.bin") + "\n"));
        // Our upload is timed once, and that one time is compared with both plain sftp and "sftp
        // -f".
        ours = timed([&] { client->upload_file(big.string(), path("ours-up.bin")); });
        line("upload" + where, ours, b.openssh(port, "put " + big.string() + " " + path("ssh-up.bin") + "\n"));
        line("upload" + where + " (sftp -f)", ours,
             b.openssh(port, "put " + big.string() + " " + path("ssh-up.bin") + "\n", "-f"));
        // Removes the copies so the next pass does not write over files that already exist.
        for (const char* f : {"ours-down.bin", "ssh-down.bin", "ours-up.bin", "ssh-up.bin"}) fs::remove(tmp / f);

        ours = timed([&] { download_dir(*client, small, path("ours-small-down")); });
        line(files + " down" + where, ours, b.openssh(port, "get -r " + small + " " + path("ssh-small-down") + "\n"));
        ours = timed([&] { upload_dir(*client, small, path("ours-small-up")); });
        line(files + " up" + where, ours, b.openssh(port, "put -r " + small + " " + path("ssh-small-up") + "\n"));
        // Clears the plain sftp copy so "sftp -f" uploads into a fresh directory, as our upload
        // did.
        fs::remove_all(tmp / "ssh-small-up");
        line(files + " up" + where + " (sftp -f)", ours,
             b.openssh(port, "put -r " + small + " " + path("ssh-small-up") + "\n", "-f"));
        for (const char* d : {"ours-small-down", "ssh-small-down", "ours-small-up", "ssh-small-up"})
            fs::remove_all(tmp / d);
    }
    return 0;
}
