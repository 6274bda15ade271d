// FTP transfers against curl, in one run against pyftpdlib: a file (1 GiB by default) down and up, each
// way timed for curl and for our streamed transfer, written to / read from a local file both times. First
// on loopback, then through relays adding 10 ms each way (20 ms a round trip) to the control connection and
// to every passive data connection alike (the relays hold any number of bytes in flight, so the 20 ms show
// in each exchange of a transfer rather than in its bulk). Prints speed ratios ours / curl (goal: at least
// 0.8) and our peak RSS growth during each transfer (goal: under 64 MiB whatever the size).
// Runs alternate which side goes first (the page cache and the machine's load favour neither), and the
// median ratio of each direction closes each table.
// Run: bench_transfers_ftp [MiB, default 1024] [runs, an even number, default 4]
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"
#include "support/delay_relay.hpp"
#include "support/ftp_test_server.hpp"
#include "support/temp_dir.hpp"

using namespace k5;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// kB from /proc/self/status ("VmRSS", "VmHWM").
long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size() + 1);
    return -1;
}

// Runs fn; answers its time, and the peak RSS above the RSS before it (MiB).
template <class F>
std::pair<double, double> measured(F&& fn) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
    long before = status_kib("VmRSS");
    auto t = Clock::now();
    fn();
    double s = seconds_since(t);
    return {s, static_cast<double>(std::max(0L, status_kib("VmHWM") - before)) / 1024.0};
}

double timed_command(const std::string& cmd) {
    auto t = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return seconds_since(t);
}

void write_random(const fs::path& p, std::uint64_t size) {
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 gen(1);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t done = 0; done < size; done += block.size() * 8) {
        for (auto& v : block) v = gen();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, size - done)));
    }
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Delaying relays from 127.0.0.1 to the same ports on `target_ip`, run by a child process of their own: the
// bytes they hold up never count in this process's RSS. Killed when the object goes.
class RelayProcess {
public:
    // Forks, so it must come before this process starts any thread.
    RelayProcess(int count, std::chrono::milliseconds delay, const char* target_ip) {
        int ports_out[2];
        if (::pipe2(ports_out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            ::close(ports_out[0]);
            try {
                std::vector<std::unique_ptr<bench::DelayRelay>> relays;
                std::string text;
                for (int i = 0; i < count; ++i) {
                    relays.push_back(std::make_unique<bench::DelayRelay>(0, delay, target_ip));
                    text += std::to_string(relays.back()->port()) + "\n";
                }
                if (::write(ports_out[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(1);
                ::close(ports_out[1]);
                for (;;) ::pause();  // relaying on its threads until killed
            } catch (const std::exception&) {
                ::_exit(1);
            }
        }
        ::close(ports_out[1]);
        std::string text;
        char buf[256];
        for (;;) {
            ssize_t n = ::read(ports_out[0], buf, sizeof buf);
            if (n > 0) {
                text.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(ports_out[0]);
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            ports_.push_back(static_cast<std::uint16_t>(std::stoi(text.substr(at, end - at))));
        if (ports_.size() != static_cast<std::size_t>(count)) {
            stop();
            throw std::runtime_error("the relays did not start");
        }
    }
    ~RelayProcess() { stop(); }
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;

    const std::vector<std::uint16_t>& ports() const { return ports_; }

private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid_ = -1;
    std::vector<std::uint16_t> ports_;
};

// One way to the server: curl's URL (ending in "/"), our session on it, and the server's root.
struct Route {
    std::string title;
    std::string url;
    std::string session;
    fs::path root;
};

// Both sides send "PASV" (curl with --disable-epsv) and take only its port, connecting to the host of the
// control connection: behind relays that is the relay's address, so the data connections of both take the
// same relayed path.
const char* const kCurl = "curl -s --ftp-pasv --disable-epsv ";

void compare(ftp::FtpSessions& sessions, const Route& route, const fs::path& local, std::uint64_t size, int runs) {
    std::printf("%s\n", route.title.c_str());
    std::printf("load average: %s\n", load_average().c_str());
    std::printf("%-10s %10s %10s %8s %14s\n", "direction", "curl s", "ours s", "ratio", "peak RSS MiB");
    std::vector<double> down_ratios, up_ratios;
    for (int run = 0; run < runs; ++run) {
        double curl_down = 0, curl_up = 0;
        std::pair<double, double> ours_down, ours_up;
        auto curl_download = [&] {
            curl_down =
                timed_command(kCurl + std::string("-o ") + (local / "curl.bin").string() + " " + route.url + "big.bin");
            fs::remove(local / "curl.bin");
        };
        auto our_download = [&] {
            ours_down = measured([&] {
                ftp::ftp_download_to_file(sessions, route.session, "/big.bin", (local / "ours.bin").string(), {});
            });
            fs::remove(local / "ours.bin");
        };
        auto curl_upload = [&] {
            curl_up = timed_command(kCurl + std::string("-T ") + (local / "up.bin").string() + " " + route.url +
                                    "curl-up.bin");
            fs::remove(route.root / "curl-up.bin");
        };
        auto our_upload = [&] {
            ours_up = measured([&] {
                ftp::ftp_upload_from_file(sessions, route.session, (local / "up.bin").string(), "/ours-up.bin", {});
            });
            if (fs::file_size(route.root / "ours-up.bin") != size) std::fprintf(stderr, "upload size differs\n");
            fs::remove(route.root / "ours-up.bin");
        };
        if (run % 2 == 0) {
            curl_download(), our_download(), curl_upload(), our_upload();
        } else {
            our_download(), curl_download(), our_upload(), curl_upload();
        }
        // speed ratio ours / curl = time ratio curl / ours
        down_ratios.push_back(curl_down / ours_down.first);
        up_ratios.push_back(curl_up / ours_up.first);
        std::printf("%-10s %10.2f %10.2f %8.2f %14.1f\n", "download", curl_down, ours_down.first, down_ratios.back(),
                    ours_down.second);
        std::printf("%-10s %10.2f %10.2f %8.2f %14.1f\n", "upload", curl_up, ours_up.first, up_ratios.back(),
                    ours_up.second);
        std::fflush(stdout);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("median speed ratio ours / curl: download %.2f, upload %.2f (goal >= 0.8)\n", median(down_ratios),
                median(up_ratios));
    std::printf("load average: %s\n\n", load_average().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    // An even number, so curl and ours go first as often.
    int runs = argc > 2 ? std::atoi(argv[2]) : 4;
    if (runs < 2 || runs % 2) {
        std::fprintf(stderr, "runs: an even number\n");
        return 2;
    }
    std::uint64_t size = mib << 20;
    // The relayed server listens on 127.0.0.2 and its "227" replies name 127.0.0.1: each of its ports, the
    // control port and a few passive ports, is reached through the relay on the same port of 127.0.0.1.
    RelayProcess relays(9, std::chrono::milliseconds(10), "127.0.0.2");
    test::FtpTestServer server;
    test::FtpTestServerOptions behind;
    behind.address = "127.0.0.2";
    behind.port = relays.ports().front();
    behind.passive_ports.assign(relays.ports().begin() + 1, relays.ports().end());
    behind.masquerade_address = "127.0.0.1";
    test::FtpTestServer relayed(behind);
    test::TempDir local;
    write_random(server.root() / "big.bin", size);
    fs::create_hard_link(server.root() / "big.bin", relayed.root() / "big.bin");
    write_random(local / "up.bin", size);

    ftp::FtpSessions sessions;
    auto route = [&](const char* name, std::uint16_t port, const fs::path& root, const std::string& where) {
        ftp::connect_ftp_session(sessions, name,
                                 {"127.0.0.1", port, test::FtpTestServer::kUser,
                                  SecretText(test::FtpTestServer::kPassword), "ftp", std::nullopt});
        return Route{
            "FTP " + std::to_string(mib) + " MiB " + where,
            "ftp://" + std::string(test::FtpTestServer::kUser) + ":k5%20secret@127.0.0.1:" + std::to_string(port) + "/",
            name, root};
    };
    const std::vector<Route> routes = {
        route("loopback", server.port(), server.root(), "on loopback against pyftpdlib (passive, binary)"),
        route("relay", behind.port, relayed.root(),
              "through a relay adding 20 ms a round trip, control and data connections alike"),
    };
    for (const auto& route : routes) compare(sessions, route, local.path(), size, runs);
    for (const auto& route : routes) sessions.disconnect(route.session);
}
