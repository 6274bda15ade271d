// FTP transfers against curl, in one run against one loopback pyftpdlib: a file (1 GiB by default) down
// and up, each way timed for curl and for our streamed transfer, written to / read from a local file
// both times. Prints speed ratios ours / curl (goal: at least 0.8) and our peak RSS growth during each
// transfer (goal: under 64 MiB whatever the size).
// Runs alternate which side goes first (the page cache and the machine's load favour neither), and the
// median ratio of each direction closes the table.
// Run: bench_transfers_ftp [MiB, default 1024] [runs, default 3]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::uint64_t size = mib << 20;
    test::FtpTestServer server;
    test::TempDir local;
    write_random(server.root() / "big.bin", size);
    write_random(local / "up.bin", size);
    const std::string url = "ftp://" + std::string(test::FtpTestServer::kUser) +
                            ":k5%20secret@127.0.0.1:" + std::to_string(server.port()) + "/";
    const ftp::FtpLogin login{
        "127.0.0.1", server.port(), test::FtpTestServer::kUser, SecretText(test::FtpTestServer::kPassword),
        "ftp",       std::nullopt};
    ftp::FtpSessions sessions;
    ftp::connect_ftp_session(sessions, "bench", login);

    std::printf("FTP %llu MiB on loopback against pyftpdlib (passive, binary)\n", static_cast<unsigned long long>(mib));
    std::printf("%-10s %10s %10s %8s %14s\n", "direction", "curl s", "ours s", "ratio", "peak RSS MiB");
    std::vector<double> down_ratios, up_ratios;
    for (int run = 0; run < runs; ++run) {
        double curl_down = 0, curl_up = 0;
        std::pair<double, double> ours_down, ours_up;
        auto curl_download = [&] {
            curl_down = timed_command("curl -s --ftp-pasv -o " + (local / "curl.bin").string() + " " + url + "big.bin");
            fs::remove(local / "curl.bin");
        };
        auto our_download = [&] {
            ours_down = measured(
                [&] { ftp::ftp_download_to_file(sessions, "bench", "/big.bin", (local / "ours.bin").string(), {}); });
            fs::remove(local / "ours.bin");
        };
        auto curl_upload = [&] {
            curl_up = timed_command("curl -s --ftp-pasv -T " + (local / "up.bin").string() + " " + url + "curl-up.bin");
            fs::remove(server.root() / "curl-up.bin");
        };
        auto our_upload = [&] {
            ours_up = measured(
                [&] { ftp::ftp_upload_from_file(sessions, "bench", (local / "up.bin").string(), "/ours-up.bin", {}); });
            if (fs::file_size(server.root() / "ours-up.bin") != size) std::fprintf(stderr, "upload size differs\n");
            fs::remove(server.root() / "ours-up.bin");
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
    sessions.disconnect("bench");
}
