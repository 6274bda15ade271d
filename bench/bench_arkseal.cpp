// Seals and opens a 1 GiB tree, and the same tree through `tar | zstd -3 | age` and back, in one run; the
// peer runs twice, with zstd single-threaded and with `zstd -T0`, each sealing a container of its own and
// opening that one. Two rounds, the second in the reverse order, so no side always finds the caches warm;
// the figures are the sums of both rounds.
// Usage: bench_arkseal [work-folder]   (default: a new folder under /tmp; needs tar, zstd, age, age-keygen)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "arkseal/open.hpp"
#include "arkseal/recovery_key.hpp"
#include "arkseal/seal.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

void write_stream(const fs::path& p, std::uint64_t size, const std::function<void(std::vector<char>&)>& fill) {
    std::ofstream out(p, std::ios::binary);
    std::vector<char> buf(kMiB);
    for (std::uint64_t done = 0; done < size; done += buf.size()) {
        fill(buf);
        out.write(buf.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(buf.size(), size - done)));
    }
}

// About 1 GiB: a large compressible log, a large random file, and 20,000 small files in 200 folders.
std::uint64_t make_tree(const fs::path& root) {
    fs::create_directories(root);
    std::mt19937_64 rng(42);
    std::uint64_t total = 0;
    write_stream(root / "random.bin", 450 * kMiB, [&](std::vector<char>& b) {
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(b.data() + i, &v, 8);
        }
    });
    total += 450 * kMiB;
    std::uint64_t line = 0;
    write_stream(root / "server.log", 450 * kMiB, [&](std::vector<char>& b) {
        std::size_t at = 0;
        while (at < b.size()) {
            char l[160];
            int n = std::snprintf(l, sizeof l,
                                  "2024-05-%02llu 12:%02llu:%02llu host-%llu sshd[%llu]: Accepted publickey for "
                                  "user%llu from 10.0.%llu.%llu\n",
                                  line % 28 + 1, line % 60, (line * 7) % 60, rng() % 16, 1000 + rng() % 50000,
                                  rng() % 100, rng() % 256, rng() % 256);
            ++line;
            std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), b.size() - at);
            std::memcpy(b.data() + at, l, take);
            at += take;
        }
    });
    total += 450 * kMiB;
    for (int d = 0; d < 200; ++d) {
        fs::path dir = root / "small" / ("d" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < 100; ++f) {
            std::size_t size = 1024 + rng() % 10240;
            std::string s(size, '\0');
            for (std::size_t i = 0; i < size; ++i)
                s[i] = static_cast<char>('a' + (rng() % 6 == 0 ? rng() % 26 : i % 13));
            std::ofstream(dir / ("f" + std::to_string(f) + ".txt"), std::ios::binary) << s;
            total += size;
        }
    }
    return total;
}

// On a virtual machine whose host backs the guest's memory only when it is first touched, whoever first writes
// into never-used memory pays for that, several times its own work (measured here: 0.3-0.9 GB/s into fresh
// page cache against 3.6-4.9 GB/s into memory used before). Every timed step starts after a file larger than
// what any step writes was written and deleted, so every side writes into memory already backed, as on a
// desktop; and with nothing left to write back, so none pays for the step before it.
constexpr std::uint64_t kRecycledBytes = 1280 * kMiB;

double seconds(const fs::path& work, const std::function<void()>& f) {
    ::sync();
    // Right before the step: the guest hands memory freed for a few seconds back to the host.
    const fs::path scratch = work / "recycled-memory";
    write_stream(scratch, kRecycledBytes, [](std::vector<char>&) {});
    fs::remove(scratch);
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void run(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
}

std::string read_line(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[256] = {};
    if (!p || !std::fgets(buf, sizeof buf, p)) std::exit(1);
    ::pclose(p);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

long peak_rss_kib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path work =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("k5-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const fs::path tree = work / "tree";
    std::printf("building the tree in %s ...\n", tree.c_str());
    const std::uint64_t bytes = make_tree(tree);
    run("age-keygen -o '" + (work / "age.key").string() + "' 2>/dev/null");
    const std::string recipient = read_line("age-keygen -y '" + (work / "age.key").string() + "'");
    const long rss_before = peak_rss_kib();

    k5::SecretText key;
    const fs::path ours = work / "tree.enc.k5";
    const fs::path peer1 = work / "tree.tar.zst.age", peerT = work / "tree-T0.tar.zst.age";
    auto seal_ours = [&] {
        return seconds(work, [&] { key = k5::arkseal::encrypt_container({{tree.string()}, ours.string(), false}); });
    };
    auto seal_peer = [&](const std::string& zstd, const fs::path& to) {
        return [&, zstd, to] {
            return seconds(work, [&] {
                run("tar -cf - -C '" + work.string() + "' tree | " + zstd + " -q | age -r " + recipient + " > '" +
                    to.string() + "'");
            });
        };
    };
    auto open_ours = [&] {
        fs::remove_all(work / "out-ours");
        return seconds(work, [&] {
            k5::arkseal::decrypt_container(ours.string(), (work / "out-ours").string(),
                                           k5::arkseal::format_recovery_key(key.view()).view());
        });
    };
    auto open_peer = [&](const std::string& zstd, const fs::path& from) {
        return [&, zstd, from] {
            fs::remove_all(work / "out-peer");
            fs::create_directories(work / "out-peer");
            return seconds(work, [&] {
                run("age -d -i '" + (work / "age.key").string() + "' '" + from.string() + "' | " + zstd +
                    " -d -q | tar -xf - -C '" + (work / "out-peer").string() + "'");
            });
        };
    };
    // Each round: ours, peer, peer -T0; the second round the other way round. Sums in the same order.
    auto rounds = [](std::vector<std::function<double()>> sides) {
        std::vector<double> sums(sides.size(), 0);
        for (std::size_t i = 0; i < sides.size(); ++i) sums[i] += sides[i]();
        for (std::size_t i = sides.size(); i-- > 0;) sums[i] += sides[i]();
        return sums;
    };
    const auto seal = rounds({seal_ours, seal_peer("zstd -3", peer1), seal_peer("zstd -T0 -3", peerT)});
    const long rss_after_seal = peak_rss_kib();
    const auto open = rounds({open_ours, open_peer("zstd", peer1), open_peer("zstd -T0", peerT)});
    const long rss_after_open = peak_rss_kib();
    run("diff -r '" + tree.string() + "' '" + (work / "out-ours" / "tree").string() + "'");

    const double size_ours = static_cast<double>(fs::file_size(ours));
    const double size_peer = static_cast<double>(fs::file_size(peerT));
    std::printf("\ninput: %.1f MiB in 20,002 files (%u worker threads)\n", static_cast<double>(bytes) / kMiB,
                std::thread::hardware_concurrency());
    std::printf("%-22s %9s %11s %11s %9s %9s\n", "two rounds, summed", "ours", "peer", "peer -T0", "ratio",
                "ratio -T0");
    auto row = [](const char* what, double ours, double p1, double pT, const char* goal) {
        std::printf("%-22s %8.2fs %10.2fs %10.2fs %9.2f %9.2f   goal %s\n", what, ours, p1, pT, ours / p1, ours / pT,
                    goal);
    };
    row("seal", seal[0], seal[1], seal[2], "<= 0.33 vs -T0");
    row("open (each its own)", open[0], open[1], open[2], "<= 0.33 vs -T0");
    std::printf("%-22s %7.1fMiB %21s %9.1fMiB %9.3f   goal <= 1.0\n", "container size", size_ours / kMiB, "",
                size_peer / kMiB, size_ours / size_peer);
    std::printf("peak memory of this process: %ld MiB before sealing, %ld MiB after, %ld MiB after opening\n",
                rss_before / 1024, rss_after_seal / 1024, rss_after_open / 1024);
    std::printf("ratios below 1 mean ours is faster or smaller\n");
    fs::remove_all(work);
    return 0;
}
