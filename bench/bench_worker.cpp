// Worker-K5 runs against Debian's parallel-ssh (pssh), in one run:
// - `uname -a; sleep 1` on [hosts, default 100] loopback targets (sshd processes listening on 16 ports each,
//   every port a saved server), 16 at once, the same ed25519 key and cipher for both: the whole run through
//   the core's commands against "parallel-ssh -p 16" with the same hosts; rounds take turns going first;
//   and the process's resident memory growth over the run, per host;
// - with [flood hosts, default 0: skipped], each of that many hosts writing 10 MB: the memory growth stays
//   under the run's output bound (32 MiB per stream at most, 1 MiB per host).
// Run as root (the sshd fixture adds a test user): bench_worker [hosts] [flood hosts] > /dev/null
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/command_harness.hpp"
#include "support/sshd_server.hpp"
#include "unit/inventory/inventory_fixture.hpp"

using namespace k5;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPortsPerSshd = 16;
constexpr int kConcurrency = 16;
constexpr const char* kCipher = "aes256-gcm@openssh.com";
constexpr const char* kCommand = "uname -a; sleep 1";

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Resident memory of this process, in KiB.
long rss_kib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

struct Fleet {
    std::vector<std::unique_ptr<test::SshdServer>> sshds;
    std::vector<std::uint16_t> ports;
    fs::path key;
    std::string folder;
};

// `hosts` ports of as many sshd as needed, each a key-login server of the folder "fleet", its key trusted.
Fleet make_fleet(test::CommandHarness& h, int hosts) {
    Fleet f;
    f.key = h.temp() / "id_bench";
    test::make_key_pair(f.key, test::KeyForm::OpenSshEd25519);
    const std::string pub = test::read_file(f.key.string() + ".pub");
    f.folder = test::create_folder(h, "fleet");
    std::ofstream known(h.data_dir() / "known_hosts", std::ios::app);
    for (int left = hosts; left > 0; left -= kPortsPerSshd) {
        test::SshdOptions options;
        options.extra_ports = std::min(left, kPortsPerSshd) - 1;
        auto& sshd = *f.sshds.emplace_back(std::make_unique<test::SshdServer>(options));
        std::ofstream(sshd.dir() / "authorized_keys", std::ios::app) << pub;
        std::vector<std::uint16_t> all{sshd.port()};
        all.insert(all.end(), sshd.extra_ports().begin(), sshd.extra_ports().end());
        const std::string key_line = sshd.known_hosts_lines().substr(sshd.known_hosts_lines().find(' '));
        for (auto port : all) {
            known << "[127.0.0.1]:" << port << key_line;
            test::create_server(h, "host" + std::to_string(f.ports.size()),
                                {{"host", "127.0.0.1"},
                                 {"port", port},
                                 {"username", test::SshdServer::kUser},
                                 {"authType", "keyFile"},
                                 {"keyPath", f.key.string()},
                                 {"folderId", f.folder}});
            f.ports.push_back(port);
        }
    }
    return f;
}

struct OurRun {
    double seconds;
    long growth_kib;  // the peak resident memory over the run, less that before it
    Json summary;
};

// One run on the folder through the commands the page calls, until it has ended.
OurRun ours(test::CommandHarness& h, const Fleet& f, const std::string& command) {
    const long before = rss_kib();
    long peak = before;
    const auto t = Clock::now();
    Json run = h.ok(
        "worker_run_start",
        {{"request", {{"targets", {{"folderIds", {f.folder}}}}, {"text", command}, {"concurrency", kConcurrency}}}});
    Json status;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        peak = std::max(peak, rss_kib());
        status = h.ok("worker_run_status", {{"runId", run["runId"]}});
    } while (status["finishedAt"].is_null());
    return {seconds_since(t), peak - before, status["summary"]};
}

// parallel-ssh on the same hosts with the same key, cipher and concurrency, each host's output kept in files as
// ours are kept in memory; answers seconds.
double pssh(const test::CommandHarness& h, const Fleet& f) {
    const fs::path hosts = h.temp() / "pssh_hosts";
    std::ofstream list(hosts);
    for (auto port : f.ports) list << "127.0.0.1:" << port << "\n";
    list.close();
    const fs::path out = h.temp() / "pssh_out";
    fs::remove_all(out);
    const std::string cmd = "parallel-ssh -h " + hosts.string() + " -l " + test::SshdServer::kUser + " -p " +
                            std::to_string(kConcurrency) + " -t 0 -o " + out.string() + " -e " + out.string() +
                            "/err -O StrictHostKeyChecking=no -O UserKnownHostsFile=/dev/null -O LogLevel=ERROR"
                            " -O BatchMode=yes -O Ciphers=" +
                            kCipher + " -O IdentityFile=" + f.key.string() + " '" + kCommand + "' > /dev/null";
    const auto t = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "parallel-ssh reported failures: %s\n", cmd.c_str());
    return seconds_since(t);
}

void versus_pssh(test::CommandHarness& h, int hosts) {
    Fleet f = make_fleet(h, hosts);
    std::vector<double> mine, theirs;
    long growth = 0;
    for (int round = 0; round < 4; ++round) {
        auto run_ours = [&] {
            OurRun r = ours(h, f, kCommand);
            if (r.summary["ok"] != hosts) std::fprintf(stderr, "  our run: %s\n", r.summary.dump().c_str());
            mine.push_back(r.seconds);
            growth = std::max(growth, r.growth_kib);
        };
        if (round % 2 == 0) {
            run_ours();
            theirs.push_back(pssh(h, f));
        } else {
            theirs.push_back(pssh(h, f));
            run_ours();
        }
    }
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    const double a = (mine[1] + mine[2]) / 2, b = (theirs[1] + theirs[2]) / 2;
    std::fprintf(stderr, "%d hosts, %d at once, \"%s\" (median of 4 rounds)\n", hosts, kConcurrency, kCommand);
    std::fprintf(stderr, "  ours %6.2f s   parallel-ssh %6.2f s   ratio %5.2f (goal <= 1.0)\n", a, b, a / b);
    std::fprintf(stderr, "  memory growth over a run: %.1f MiB, %.1f KiB per host\n", growth / 1024.0,
                 static_cast<double>(growth) / hosts);
}

void flood(test::CommandHarness& h, int hosts) {
    Fleet f = make_fleet(h, hosts);
    OurRun r = ours(h, f, "head -c 10000000 /dev/zero | tr '\\0' x");
    const double bound_mib = std::min(32.0, hosts * 1.0);
    std::fprintf(stderr,
                 "%d hosts writing 10 MB each: %.1f s, memory growth %.1f MiB (output kept: at most %.0f MiB): %s\n",
                 hosts, r.seconds, r.growth_kib / 1024.0, bound_mib, r.summary.dump().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const int hosts = argc > 1 ? std::atoi(argv[1]) : 100;
    const int flood_hosts = argc > 2 ? std::atoi(argv[2]) : 0;
    test::CommandHarness h;
    test::open_profile(h, "bench");
    versus_pssh(h, hosts);
    if (flood_hosts > 0) {
        test::CommandHarness h2;
        test::open_profile(h2, "flood");
        flood(h2, flood_hosts);
    }
    return 0;
}
