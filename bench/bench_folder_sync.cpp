// Folder compare and sync against rsync over SSH to the same sshd, on loopback and through a relay adding
// 10 ms each way (20 ms round trip): a tree of 10,000 files in 100 folders, 100 of them changed locally.
// "compare": our comparison of the local and the remote tree (one find on the server, the local walk, the
// match) against `rsync -r -n --itemize-changes`; "sync": copying those 100 files (times kept) against
// `rsync -r`. Connection setup is left out on both sides (ours is made before; rsync's is measured with a
// bare `ssh true` and taken off). Prints time ratios ours / peer (goal: at most 1.0).
// Run as root (the sshd fixture adds a test user): bench_folder_sync > /dev/null
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.hpp"
#include "remote/foldersync/folder_compare.hpp"
#include "remote/foldersync/folder_tree.hpp"
#include "remote/foldersync/sync_plan.hpp"
#include "remote/foldersync/sync_runner.hpp"
#include "remote/scp/file_sessions.hpp"
#include "support/delay_relay.hpp"

using namespace k5;
using namespace k5::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 100, kPerFolder = 100, kChanged = 100;

std::string rel(int d, int f) { return "d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"; }

// The same tree on both sides, the remote one the test user's, with the same times; then 100 local files
// rewritten (another size, a later time). Their remote originals are kept to put back between runs.
void make_trees(const fs::path& local, const fs::path& remote, const fs::path& originals) {
    for (int d = 0; d < kFolders; ++d) {
        fs::create_directories(local / ("d" + std::to_string(d)));
        for (int f = 0; f < kPerFolder; ++f) std::ofstream(local / rel(d, f)) << std::string(100 + f * 7, 'a' + d % 26);
    }
    std::system(("cp -a " + local.string() + " " + remote.string()).c_str());
    std::system(("chown -R " + std::string(test::SshdServer::kUser) + " " + remote.string()).c_str());
    std::system(("cp -a " + remote.string() + " " + originals.string()).c_str());
    for (int i = 0; i < kChanged; ++i) {
        fs::path p = local / rel(i, i % kPerFolder);
        std::ofstream(p) << std::string(5000 + i, 'z');
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::hours(1));
    }
}

void restore_remote(const fs::path& remote, const fs::path& originals) {
    std::system(("cp -a " + originals.string() + "/. " + remote.string() + "/").c_str());
}

std::string ssh_command(const SftpBench& b, std::uint16_t port) {
    return "ssh -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -i " +
           b.key_file + " -p " + std::to_string(port);
}

// Seconds of a shell command, less a bare `ssh true` to the same port (rsync's connection setup).
double timed_rsync(const SftpBench& b, std::uint16_t port, const std::string& args) {
    auto run = [](const std::string& cmd) {
        auto t = Clock::now();
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        return seconds_since(t);
    };
    double setup = run(ssh_command(b, port) + " " + test::SshdServer::kUser + "@127.0.0.1 true");
    return run("rsync " + args + " -e '" + ssh_command(b, port) + "' > /dev/null") - setup;
}

struct Sides {
    SyncSide local, remote;
};

Comparison compare(const Sides& s) {
    auto [l, r] = scan_both([&] { return scan_local_tree(s.local.root, {}, {}); },
                            [&] { return scan_remote_tree(*s.remote.remote, s.remote.root, {}, {}); });
    return compare_trees(l, r, {});
}

void bench_link(SftpBench& b, const char* link, std::uint16_t port, const fs::path& local, const fs::path& remote,
                const fs::path& originals) {
    b.connect(port);  // trusts the port's key
    std::string session = b.manager.connect_login(sshd_login(port), b.sink);
    auto manager = std::shared_ptr<SSHManager>(&b.manager, [](SSHManager*) {});
    Sides s{{local.string(), nullptr}, {remote.string(), FileSessions(manager).open(session)}};
    std::string target = std::string(test::SshdServer::kUser) + "@127.0.0.1:" + remote.string() + "/";

    auto t = Clock::now();
    Comparison c = compare(s);
    double ours = seconds_since(t);
    double peer = timed_rsync(b, port, "-r -n --itemize-changes " + local.string() + "/ " + target);
    std::printf("compare 10,000 files (%zu differ), %s: ours %.2f s, rsync -r -n %.2f s, ratio %.2f\n",
                c.entries.size(), link, ours, peer, ours / peer);

    SyncPlan plan = plan_sync(c, SyncDirection::LeftToRight, false);
    t = Clock::now();
    run_sync(s.local, s.remote, plan, {});
    ours = seconds_since(t);
    restore_remote(remote, originals);
    peer = timed_rsync(b, port, "-r " + local.string() + "/ " + target);
    restore_remote(remote, originals);
    std::printf("sync %zu files, %s: ours %.2f s, rsync -r %.2f s, ratio %.2f\n", plan.actions.size(), link, ours, peer,
                ours / peer);
    b.manager.disconnect(session);
}

}  // namespace

int main() {
    if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 0;
    }
    auto b = std::make_unique<SftpBench>(1);
    fs::path local = b->tmp / "local", remote = b->tmp / "remote", originals = b->tmp / "originals";
    make_trees(local, remote, originals);
    bench_link(*b, "loopback", b->server.port(), local, remote, originals);
    DelayRelay relay(b->server.port(), std::chrono::milliseconds(10));
    bench_link(*b, "20 ms", relay.port(), local, remote, originals);
    return 0;
}
