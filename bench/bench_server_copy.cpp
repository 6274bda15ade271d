// Server to server, and resuming after a cut, in one run:
// - a file of [MiB, default 1024] copied from one sshd to another through this process (read on one SFTP
//   session while the other is written), against OpenSSH's "scp -3" between the same two servers, whose
//   two logins are timed on their own and taken out, as ours are made before the measurement;
// - the same file downloaded through a relay that cuts the connection at half way, then resumed on a new
//   connection: the bytes the server sent in both runs, against one uncut download's, over the file size
//   (goal: under 1 % re-sent).
// Run as root (the sshd fixture adds a test user): bench_server_copy [MiB] > /dev/null
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "bench_support.hpp"
#include "remote/sftp/server_copy.hpp"
#include "support/delay_relay.hpp"

using namespace k5;
using namespace k5::bench;
namespace fs = std::filesystem;

namespace {

// "scp -3" from the first server to the second, both on 127.0.0.1, with our cipher; answers seconds.
double scp_three(const SftpBench& b, const test::SshdServer& second, const std::string& second_key,
                 const std::string& from, const std::string& to) {
    std::string user = test::SshdServer::kUser;
    std::string cmd = "scp -3 -q -c " + std::string(kOurCipher) +
                      " -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
                      " -o IdentityFile=" +
                      b.key_file + " -o IdentityFile=" + second_key + " scp://" + user +
                      "@127.0.0.1:" + std::to_string(b.server.port()) + "/" + from + " scp://" + user +
                      "@127.0.0.1:" + std::to_string(second.port()) + "/" + to + " > /dev/null";
    auto t = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "scp -3 failed: %s\n", cmd.c_str());
    return seconds_since(t);
}

void server_to_server(SftpBench& b) {
    test::SshdServer second;
    std::string second_key = (second.dir() / "client1").string();
    second.make_client_key(test::KeyForm::OpenSshEd25519);
    second.trust_in(b.tmp / "known_hosts");
    auto reader = b.connect(b.server.port());
    auto writer = get_sftp_session(b.manager, b.manager.connect_login(sshd_login(second.port()), b.sink));
    std::string small = (b.tmp / "small.txt").string();
    std::ofstream(small) << "x";

    auto t = Clock::now();
    copy_file_between(*reader, b.big.string(), *writer, (b.tmp / "ours.bin").string(), {});
    double ours = seconds_since(t);
    double setup = scp_three(b, second, second_key, small, (b.tmp / "peer-small.txt").string());
    double theirs = scp_three(b, second, second_key, b.big.string(), (b.tmp / "peer.bin").string()) - setup;
    std::fprintf(stderr, "server to server %zu MiB   ours %7.2f s  scp -3 %7.2f s  ratio %5.2f (goal <= 1.0)\n", b.mib,
                 ours, theirs, ours / theirs);
    if (fs::file_size(b.tmp / "ours.bin") != fs::file_size(b.big)) std::fprintf(stderr, "  the copy is short!\n");
    fs::remove(b.tmp / "ours.bin");
    fs::remove(b.tmp / "peer.bin");
}

// The bytes the server sent for downloads of the big file through a fresh relay: once whole, or cut at half
// way and resumed; answers them.
std::uint64_t download_through_relay(SftpBench& b, bool cut) {
    DelayRelay relay(b.server.port(), std::chrono::milliseconds(0));
    std::string to = (b.tmp / "resumed.bin").string();
    std::uint64_t total = fs::file_size(b.big);
    std::atomic<bool> was_cut = false;
    TransferControl control;
    control.progress = [&](std::uint64_t done, std::uint64_t) {
        if (cut && !was_cut && done >= total / 2) was_cut = true, relay.cut();
    };
    try {
        b.connect(relay.port())->download_file(b.big.string(), to, control);
    } catch (const std::exception& e) {
        std::uint64_t kept = fs::exists(to + ".k5part") ? fs::file_size(to + ".k5part") : 0;
        std::fprintf(stderr, "  cut at %.1f %% (%s); kept %.1f %%\n", 50.0, e.what(), 100.0 * kept / total);
        control.progress = {};
        control.resume = true;
        b.connect(relay.port())->download_file(b.big.string(), to, control);
    }
    if (fs::file_size(to) != total) std::fprintf(stderr, "  the download is short!\n");
    fs::remove(to);
    return relay.bytes_back();
}

}  // namespace

int main(int argc, char** argv) {
    auto bench = SftpBench::start(argc, argv);
    if (!bench) return 1;
    SftpBench& b = *bench;
    server_to_server(b);
    std::uint64_t whole = download_through_relay(b, false);
    std::uint64_t resumed = download_through_relay(b, true);
    double total = static_cast<double>(fs::file_size(b.big));
    double resent = (static_cast<double>(resumed) - static_cast<double>(whole)) / total * 100.0;
    std::fprintf(stderr, "resume after a cut at 50 %%   sent %.1f MiB, uncut %.1f MiB: %.2f %% re-sent (goal < 1 %%)\n",
                 static_cast<double>(resumed) / 1048576.0, static_cast<double>(whole) / 1048576.0, resent);
    return 0;
}
