// SCP-mode file transfers (servers without SFTP) against OpenSSH's scp in its legacy SCP mode ("scp -O"),
// both reaching the same server with the same cipher (the one our client settles on): Dropbear, and OpenSSH's
// sshd with no sftp subsystem. A big file goes down and up; each row runs `rounds` times, ours and scp taking turns
// going first, and prints each round's time ratio ours / scp (goal: at most 1.0), the range of the ratios, and the CPU
// seconds each side spent (this process against scp and the ssh it runs).
// Run as root (the fixtures add a test user): bench_scp [MiB, default 256] [rounds, default 3] [row text...]
// With row texts, only the rows whose name holds one of them run (e.g. "down, Dropbear").
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "remote/scp/scp_files.hpp"
#include "support/dropbear_server.hpp"

using namespace k5;
using namespace k5::bench;
namespace fs = std::filesystem;

namespace {

// One server as both clients reach it: our SCP-mode files on a logged-in session, and scp's options.
struct Peer {
    std::string name;
    std::uint16_t port;
    std::string crypto;  // scp's cipher option: the cipher our client settles on with this server
    std::shared_ptr<ScpFiles> files;
};

// OpenSSH's "scp -O" from `from` to `to` (one of them "remote:path"), logged in with the test user's
// password through SSH_ASKPASS; answers its wall and CPU time, scp's connection setup taken out.
Spent openssh_scp(const Peer& p, const fs::path& tmp, const std::string& from, const std::string& to) {
    fs::path askpass = tmp / "askpass.sh";
    if (!fs::exists(askpass)) {
        std::ofstream(askpass) << "#!/bin/sh\necho '" << test::SshdServer::kPassword << "'\n";
        ::chmod(askpass.c_str(), 0700);
    }
    auto remote = [&](const std::string& s) {
        return s.starts_with("remote:") ? std::string(test::SshdServer::kUser) + "@127.0.0.1:" + s.substr(7) : s;
    };
    auto run = [&](const std::string& a, const std::string& b) {
        std::string cmd = "SSH_ASKPASS=" + askpass.string() + " SSH_ASKPASS_REQUIRE=force scp -O -q " + p.crypto +
                          " -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                          " -o LogLevel=ERROR -o PreferredAuthentications=password -P " +
                          std::to_string(p.port) + " " + remote(a) + " " + remote(b) + " < /dev/null";
        auto t = Clock::now();
        double cpu = cpu_seconds(RUSAGE_CHILDREN);
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "scp failed: %s\n", cmd.c_str());
        return Spent{seconds_since(t), cpu_seconds(RUSAGE_CHILDREN) - cpu};
    };
    std::string small = (tmp / "small.txt").string();
    if (!fs::exists(small)) std::ofstream(small) << "x\n";
    bool down = from.starts_with("remote:");
    Spent setup =
        down ? run("remote:" + small, (tmp / "small-copy.txt").string()) : run(small, "remote:" + small + ".up");
    Spent all = run(from, to);
    return {all.wall - setup.wall, all.cpu - setup.cpu};
}

Spent ours(const std::function<void()>& f) {
    auto t = Clock::now();
    double cpu = cpu_seconds(RUSAGE_SELF);
    f();
    return {seconds_since(t), cpu_seconds(RUSAGE_SELF) - cpu};
}

// A copy that is not byte for byte the file it came from makes its row's figures worthless: said at once.
void check_copy(const std::string& from, const std::string& to) {
    if (std::system(("cmp -s " + from + " " + to).c_str()) != 0)
        std::fprintf(stderr, "the copy %s differs from %s\n", to.c_str(), from.c_str());
}

struct Row {
    std::string what;
    std::function<Spent()> ours;
    std::function<Spent()> peer;
    std::string from, ours_to, peer_to;  // the file copied and where each side's copy lands
};

std::vector<Row> rows_for(const Peer& p, const fs::path& tmp, const std::string& big, std::size_t mib) {
    std::string size = std::to_string(mib) + " MiB";
    std::string down = (tmp / "down.bin").string(), up = (tmp / "up.bin").string();
    std::string peer_down = (tmp / "peer-down.bin").string(), peer_up = (tmp / "peer-up.bin").string();
    return {
        {"SCP " + size + " down, " + p.name,
         [&p, big, down] { return ours([&] { p.files->download_file(big, down, {}); }); },
         [&p, tmp, big, peer_down] { return openssh_scp(p, tmp, "remote:" + big, peer_down); }, big, down, peer_down},
        {"SCP " + size + " up, " + p.name, [&p, big, up] { return ours([&] { p.files->upload_file(big, up, {}); }); },
         [&p, tmp, big, peer_up] { return openssh_scp(p, tmp, big, "remote:" + peer_up); }, big, up, peer_up},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (auto why = test::DropbearServer::unavailable_reason(); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    test::TempDir tmp;
    ::chmod(tmp.path().c_str(), 0777);  // the servers write as the test user
    fs::path big = tmp / "big.bin";
    make_big_file(big, mib);

    test::DropbearServer dropbear;
    test::SshdOptions no_sftp;
    no_sftp.sftp_subsystem = "";
    test::SshdServer sshd(no_sftp);
    dropbear.trust_in(tmp / "known_hosts");
    sshd.trust_in(tmp / "known_hosts");
    SshSettings settings;
    settings.known_hosts_file = tmp / "known_hosts";
    auto manager = std::make_shared<SSHManager>(nullptr, settings);
    NullSink sink;
    std::vector<Peer> peers = {
        {"Dropbear", dropbear.port(), "-c chacha20-poly1305@openssh.com", nullptr},
        {"OpenSSH", sshd.port(), "-c aes256-gcm@openssh.com", nullptr},
    };
    for (auto& p : peers)
        p.files = std::make_shared<ScpFiles>(manager, manager->connect_login(sshd_login(p.port), sink));
    std::vector<Row> rows;
    for (const auto& p : peers)
        for (auto& row : rows_for(p, tmp.path(), big.string(), mib)) rows.push_back(std::move(row));

    auto wanted = [&](const Row& row) {
        for (int i = 3; i < argc; ++i)
            if (row.what.find(argv[i]) != std::string::npos) return true;
        return argc <= 3;
    };
    for (const auto& row : rows) {
        if (!wanted(row)) continue;
        double low = 1e9, high = 0;
        for (int i = 0; i < rounds; ++i) {
            Spent a, b;
            if (i % 2 == 0) {
                a = row.ours();
                b = row.peer();
            } else {
                b = row.peer();
                a = row.ours();
            }
            check_copy(row.from, row.ours_to);
            check_copy(row.from, row.peer_to);
            // A copy over an old one makes ext4 write the new one out on close: each round starts afresh.
            fs::remove(row.ours_to);
            fs::remove(row.peer_to);
            double ratio = a.wall / b.wall;
            low = std::min(low, ratio);
            high = std::max(high, ratio);
            std::fprintf(stderr, "%-28s ours %6.2f s  scp -O %6.2f s  ratio %5.2f  CPU ours %6.2f s  scp -O %6.2f s\n",
                         row.what.c_str(), a.wall, b.wall, ratio, a.cpu, b.cpu);
        }
        std::fprintf(stderr, "%-28s ratio %.2f-%.2f over %d rounds (goal <= 1.0)\n", row.what.c_str(), low, high,
                     rounds);
    }
    manager->close();
    return 0;
}
