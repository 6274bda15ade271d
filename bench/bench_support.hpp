// Shared by the SSH benchmarks: timing and a password login to the test sshd.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "remote/sftp/sftp_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"

namespace k5::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// CPU seconds (user + system) of this process (RUSAGE_SELF) or of its children waited for (RUSAGE_CHILDREN). A
// machine shared with other work stretches wall times; the CPU spent per byte stays the same.
inline double cpu_seconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// What one run took: wall seconds and CPU seconds.
struct Spent {
    double wall = 0;
    double cpu = 0;
};

// The test user's password login on 127.0.0.1:`port` (the sshd itself, or a relay in front of it).
inline SshLogin sshd_login(std::uint16_t port) {
    SshLogin login;
    login.host = "127.0.0.1";
    login.port = port;
    login.username = test::SshdServer::kUser;
    login.password = SecretText(test::SshdServer::kPassword);
    return login;
}

// The cipher our client settles on with OpenSSH's server (the first of its list); peers run with it too.
constexpr const char* kOurCipher = "aes256-gcm@openssh.com";

// OpenSSH's sftp as the test user on 127.0.0.1:`port` with our cipher, running `commands` in batch mode (the
// batch file goes into `dir`); its connection setup (a batch of one "pwd") is taken out, since ours is set up
// outside the measurement as well. Answers its wall time and the CPU time of sftp and the ssh it runs.
// K5_BENCH_PEER_PREFIX, when set, goes before the command (a profiler such as "valgrind --tool=callgrind
// --trace-children=yes").
inline Spent openssh_sftp(std::uint16_t port, const std::string& key_file, const std::filesystem::path& dir,
                          const std::string& commands, const std::string& flags = "") {
    auto run = [&](const std::string& batch_text) {
        std::filesystem::path batch = dir / "batch.txt";
        std::ofstream(batch) << batch_text;
        const char* prefix = std::getenv("K5_BENCH_PEER_PREFIX");
        std::string cmd = std::string(prefix ? prefix : "") + " sftp -q -c " + std::string(kOurCipher) + " " + flags +
                          " -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                          " -o LogLevel=ERROR -i " +
                          key_file + " -P " + std::to_string(port) + " -b " + batch.string() + " " +
                          test::SshdServer::kUser + "@127.0.0.1 > /dev/null";
        auto t = Clock::now();
        double cpu = cpu_seconds(RUSAGE_CHILDREN);
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "sftp failed: %s\n", cmd.c_str());
        return Spent{seconds_since(t), cpu_seconds(RUSAGE_CHILDREN) - cpu};
    };
    Spent setup = run("pwd\n");
    Spent all = run(commands);
    return {all.wall - setup.wall, all.cpu - setup.cpu};
}

// A file of `mib` MiB of random bytes, no two MiB alike.
inline void make_big_file(const std::filesystem::path& p, std::size_t mib) {
    std::vector<char> block(1 << 20);
    std::mt19937_64 gen(42);
    for (std::size_t i = 0; i < block.size(); i += 8) {
        auto v = gen();
        std::memcpy(block.data() + i, &v, 8);
    }
    std::ofstream out(p, std::ios::binary);
    for (std::size_t i = 0; i < mib; ++i) {
        block[i % block.size()] ^= static_cast<char>(i);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// `count` files of 100 bytes and more, flat.
inline std::filesystem::path make_small_files(const std::filesystem::path& dir, int count) {
    std::filesystem::create_directories(dir);
    for (int i = 0; i < count; ++i)
        std::ofstream(dir / ("f" + std::to_string(i) + ".txt")) << std::string(100 + i, 'x');
    return dir;
}

class NullSink : public EventSink {
public:
    bool emit(const std::string&, const Json&) override { return true; }
};

// What the SFTP benchmarks share: the test sshd with a client key, a folder the test user may write to (it
// runs the server side) holding a file of `mib` MiB, and our SSH manager.
struct SftpBench {
    // Set up from the command line ([MiB, default 1024]); null, with the reason printed, where the sshd
    // fixture cannot run.
    static std::unique_ptr<SftpBench> start(int argc, char** argv) {
        if (auto why = test::SshdServer::unavailable_reason(); !why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return nullptr;
        }
        return std::make_unique<SftpBench>(argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024);
    }

    explicit SftpBench(std::size_t mib) : mib(mib) {
        server.make_client_key(test::KeyForm::OpenSshEd25519);
        ::chmod(tmp.path().c_str(), 0777);
        make_big_file(big, mib);
    }

    std::shared_ptr<SftpClient> connect(std::uint16_t port) {
        // Trusted as the user would have it; a relay in front of the sshd shows its key under its own port.
        std::istringstream key(server.host_public_key());
        std::string type, blob;
        key >> type >> blob;
        std::ofstream(tmp / "known_hosts", std::ios::app)
            << "[127.0.0.1]:" << port << " " << type << " " << blob << "\n";
        return get_sftp_session(manager, manager.connect_login(sshd_login(port), sink));
    }
    // OpenSSH's sftp running `commands` against `port` (see openssh_sftp).
    Spent openssh(std::uint16_t port, const std::string& commands, const std::string& flags = "") const {
        return openssh_sftp(port, key_file, tmp.path(), commands, flags);
    }

    std::size_t mib;  // the big file's size
    test::SshdServer server;
    std::string key_file = (server.dir() / "client1").string();
    test::TempDir tmp;
    std::filesystem::path big = tmp / "big.bin";
    NullSink sink;
    SSHManager manager{nullptr, known_hosts_in(tmp.path())};

private:
    static SshSettings known_hosts_in(const std::filesystem::path& dir) {
        SshSettings settings;
        settings.known_hosts_file = dir / "known_hosts";
        return settings;
    }
};

}  // namespace k5::bench
