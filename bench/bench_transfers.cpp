// File transfers against their peers, in one run: SFTP against OpenSSH's sftp (batch mode) for a big file
// down and up, 2,000 small files each way and a 500-file tree each way on loopback; then the same through a
// relay that adds 10 ms each way (20 ms round trip), with 200 small files. Our uploads fsync each
// file when the server offers it, as OpenSSH's sftp does only with -f, so uploads are also compared with
// "sftp -f". Prints time ratios ours / peer (goal: at most 1.0), the CPU time each side spent (this process
// against the peer's sftp and ssh: on a busy machine the steadier measure), and how far this process's peak
// resident memory rose during each of our runs (goal: under 64 MiB).
// Every run is one row of the table built in main() (sftp_rows per link); a protocol adds its rows there.
// Run as root (the sshd fixture adds a test user): bench_transfers [MiB, default 1024] [row text...] > /dev/null
// With row texts, only the rows whose name holds one of them run (e.g. "tree down" "up, 20 ms"); a row's
// whole name picks that row alone (e.g. "SFTP 1024 MiB down").
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/sftp_sessions.hpp"
#include "support/delay_relay.hpp"

using namespace k5;
using namespace k5::bench;
namespace fs = std::filesystem;

namespace {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key) + 1, nullptr, 10);
    return 0;
}

// Runs `f`; answers its wall and CPU seconds and how far the peak resident size rose above where it stood, in MiB.
std::pair<Spent, double> measured(const std::function<void()>& f) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the current size
    long before = status_kib("VmRSS");
    auto t = Clock::now();
    double cpu = cpu_seconds(RUSAGE_SELF);
    f();
    Spent spent{seconds_since(t), cpu_seconds(RUSAGE_SELF) - cpu};
    return {spent, static_cast<double>(status_kib("VmHWM") - before) / 1024.0};
}

// The first three fields of /proc/loadavg, with a line end: the figures are only as good as the machine was quiet.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + "\n";
}

// 500 files of 1 KiB to 256 KiB in 25 folders two levels deep.
fs::path make_tree(const fs::path& dir) {
    std::mt19937 gen(7);
    for (int d = 0; d < 25; ++d) {
        fs::path sub = dir / ("d" + std::to_string(d / 5)) / ("e" + std::to_string(d));
        fs::create_directories(sub);
        for (int i = 0; i < 20; ++i)
            std::ofstream(sub / ("f" + std::to_string(i) + ".bin")) << std::string(1024u << (gen() % 9), 'y');
    }
    return dir;
}

struct Row {
    std::string what;
    std::function<void()> ours;
    std::string peer_name;
    std::function<Spent()> peer;
    std::function<void()> clean;  // after both sides, before the next row
};

// The SFTP rows over one link: our client `sftp` and OpenSSH's sftp both reach the server at `port`.
std::vector<Row> sftp_rows(SftpBench& b, SftpClient& sftp, std::uint16_t port, const std::string& link,
                           const std::string& small, const std::string& files, const std::string& tree) {
    const fs::path& tmp = b.tmp.path();
    std::string big = b.big.string();
    auto at = [&](const char* name) { return (tmp / name).string(); };
    auto peer = [&b, port](const std::string& commands, const std::string& flags = "") {
        return [&b, port, commands, flags] { return b.openssh(port, commands, flags); };
    };
    auto removed = [tmp](std::vector<const char*> names) {
        return [tmp, names] {
            for (const char* n : names) fs::remove_all(tmp / n);
        };
    };
    auto what = [&](const std::string& s) { return "SFTP " + s + link; };
    std::string size = std::to_string(b.mib) + " MiB";
    return {
        {what(size + " down"), [&sftp, big, to = at("down")] { sftp.download_file(big, to); }, "sftp",
         peer("get " + big + " " + at("peer-down") + "\n"), removed({"down", "peer-down"})},
        {what(size + " up"), [&sftp, big, to = at("up")] { sftp.upload_file(big, to); }, "sftp",
         peer("put " + big + " " + at("peer-up") + "\n"), removed({"peer-up"})},
        {what(size + " up"), [] {}, "sftp -f", peer("put " + big + " " + at("peer-up") + "\n", "-f"),
         removed({"up", "peer-up"})},
        {what(files + " down"), [&sftp, small, to = at("small-down")] { download_dir(sftp, small, to); }, "sftp",
         peer("get -r " + small + " " + at("peer-small-down") + "\n"), removed({"small-down", "peer-small-down"})},
        {what(files + " up"), [&sftp, small, to = at("small-up")] { upload_dir(sftp, small, to); }, "sftp",
         peer("put -r " + small + " " + at("peer-small-up") + "\n"), removed({"peer-small-up"})},
        {what(files + " up"), [] {}, "sftp -f", peer("put -r " + small + " " + at("peer-small-up") + "\n", "-f"),
         removed({"small-up", "peer-small-up"})},
        {what("500-file tree down"), [&sftp, tree, to = at("tree-down")] { download_dir(sftp, tree, to); }, "sftp",
         peer("get -r " + tree + " " + at("peer-tree-down") + "\n"), removed({"tree-down", "peer-tree-down"})},
        {what("500-file tree up"), [&sftp, tree, to = at("tree-up")] { upload_dir(sftp, tree, to); }, "sftp",
         peer("put -r " + tree + " " + at("peer-tree-up") + "\n"), removed({"peer-tree-up"})},
        {what("500-file tree up"), [] {}, "sftp -f", peer("put -r " + tree + " " + at("peer-tree-up") + "\n", "-f"),
         removed({"tree-up", "peer-tree-up"})},
    };
}

}  // namespace

int main(int argc, char** argv) {
    auto bench = SftpBench::start(argc, argv);
    if (!bench) return 1;
    SftpBench& b = *bench;
    const test::TempDir& tmp = b.tmp;
    std::string small = make_small_files(tmp / "small", 2000).string();
    std::string few = make_small_files(tmp / "few", 200).string();
    std::string tree = make_tree(tmp / "tree").string();
    // The peer's folders must be writable by the test user, who runs the server side.
    for (const auto& e : fs::recursive_directory_iterator(tmp.path()))
        if (e.is_directory()) ::chmod(e.path().c_str(), 0777);

    // Over the relay each round trip takes 20 ms more, so fewer small files go that way.
    DelayRelay relay(b.server.port(), std::chrono::milliseconds(10));
    auto direct = b.connect(b.server.port());
    auto delayed = b.connect(relay.port());
    std::vector<Row> rows = sftp_rows(b, *direct, b.server.port(), "", small, "2,000 files", tree);
    for (auto& row : sftp_rows(b, *delayed, relay.port(), ", 20 ms", few, "200 files", tree))
        rows.push_back(std::move(row));
    std::fprintf(stderr, "load average: %s", load_average().c_str());
    // A text that is a row's whole name picks that row alone.
    auto wanted = [&](const Row& row) {
        for (int i = 2; i < argc; ++i) {
            bool exact = std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.what == argv[i]; });
            if (exact ? row.what == argv[i] : row.what.find(argv[i]) != std::string::npos) return true;
        }
        return argc <= 2;
    };
    // A row with an empty run of ours compares the peer with the row before's time of ours. The peer's CPU
    // is its sftp and ssh, plus what this process spent meanwhile (the relay's work on a delayed link).
    Spent ours;
    double rss = 0;
    for (const auto& row : rows) {
        if (!wanted(row)) continue;
        auto [spent, growth] = measured(row.ours);
        if (spent.wall > 0.001) std::tie(ours, rss) = std::tie(spent, growth);
        double self = cpu_seconds(RUSAGE_SELF);
        Spent peer = row.peer();
        peer.cpu += cpu_seconds(RUSAGE_SELF) - self;
        std::fprintf(stderr,
                     "%-38s ours %7.2f s  %-8s %7.2f s  ratio %5.2f (goal <= 1.0)  CPU ours %6.2f s  %-8s %6.2f s  "
                     "ratio %5.2f  peak RSS +%.1f MiB\n",
                     row.what.c_str(), ours.wall, row.peer_name.c_str(), peer.wall, ours.wall / peer.wall, ours.cpu,
                     row.peer_name.c_str(), peer.cpu, ours.cpu / peer.cpu, rss);
        row.clean();
    }
    std::fprintf(stderr, "load average: %s", load_average().c_str());
    return 0;
}
