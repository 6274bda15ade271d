#pragma once
// An asyncssh server on 127.0.0.1 (tests/support/asyncssh_sftp_server.py, or another script there, run by
// Debian's python3), started as a child process and stopped by its PID.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace k5::test {

class AsyncsshServer {
public:
    static constexpr const char* kUser = "k5asynctest";
    static constexpr const char* kPassword = "K5-async-pass-1";

    // Empty when the server can run here; otherwise why not (tests skip with it).
    static std::string unavailable_reason() {
        if (auto why = missing_program("/usr/bin/python3", "python3-minimal"); !why.empty()) return why;
        if (::access("/usr/lib/python3/dist-packages/asyncssh", F_OK) != 0)
            return "asyncssh is not installed (apt-get install python3-asyncssh)";
        return {};
    }

    // `rekey_bytes` 0 keeps asyncssh's own limit.
    explicit AsyncsshServer(std::uint64_t rekey_bytes = 0)
        : AsyncsshServer("asyncssh_sftp_server.py", sftp_args(rekey_bytes)) {}

    // Another server of tests/support (`script`), for kUser, with its own arguments.
    AsyncsshServer(const char* script_name, const std::vector<std::string>& script_args) {
        std::string script = std::string(K5_SOURCE_DIR) + "/tests/support/" + script_name;
        std::string log = (dir_ / "asyncssh.log").string();
        std::vector<std::string> args = {"/usr/bin/python3", script, "--user", kUser, "--log", log};
        args.insert(args.end(), script_args.begin(), script_args.end());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot run " + script);
        }
        // Its first line, "port <n>", comes once it listens.
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        if (line.rfind("port ", 0) != 0) {
            stop();
            throw std::runtime_error("the asyncssh server did not start: " + line);
        }
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
    }
    ~AsyncsshServer() { stop(); }
    AsyncsshServer(const AsyncsshServer&) = delete;
    AsyncsshServer& operator=(const AsyncsshServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string log() const { return read_file(dir_ / "asyncssh.log"); }
    // Adds the server's host key to `known_hosts` (the SFTP server's; it writes its key where its log goes).
    void trust_in(const std::filesystem::path& known_hosts) const {
        std::filesystem::create_directories(known_hosts.parent_path());
        std::ofstream(known_hosts, std::ios::app)
            << "[127.0.0.1]:" << port_ << " " << read_file(dir_ / "host_key.pub") << "\n";
    }

private:
    static std::vector<std::string> sftp_args(std::uint64_t rekey_bytes) {
        std::vector<std::string> args = {"--password", kPassword};
        if (rekey_bytes) args.insert(args.end(), {"--rekey-bytes", std::to_string(rekey_bytes)});
        return args;
    }
    void stop() { stop_process(pid_); }

    TempDir dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace k5::test
