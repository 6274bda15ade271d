#pragma once
// A real Dropbear SSH server on 127.0.0.1 for tests, started as a child process and stopped by its PID. It
// runs in a mount namespace of its own in which the system's sftp-server cannot be run, as on a small device
// without SFTP. Logs in the sshd tests' user (see sshd_server.hpp) with its password.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/sshd_server.hpp"

namespace k5::test {

class DropbearServer {
public:
    // Empty when Dropbear can run here; otherwise why not.
    static std::string unavailable_reason() {
        if (auto why = SshdServer::unavailable_reason(); !why.empty()) return why;
        return missing_program("/usr/sbin/dropbear", "dropbear-bin");
    }

    DropbearServer() {
        SshdServer::ensure_test_user();
        run_program({"/usr/bin/dropbearkey", "-t", "ed25519", "-f", (dir_ / "host_key").string()});
        for (int attempt = 0;; ++attempt) {
            port_ = SshdServer::free_port();
            if (start()) break;
            if (attempt == 4) throw std::runtime_error("dropbear did not start:\n" + read_file(dir_ / "log"));
        }
    }
    ~DropbearServer() { stop_process(pid_); }
    DropbearServer(const DropbearServer&) = delete;
    DropbearServer& operator=(const DropbearServer&) = delete;

    std::uint16_t port() const { return port_; }

    // Adds the server's host key to a known_hosts file, as if the user had trusted it before.
    void trust_in(const std::filesystem::path& known_hosts) const {
        std::string out = (dir_ / "host_key.pub").string();
        int rc = run_program({"/bin/sh", "-c", "/usr/bin/dropbearkey -y -f \"$1\" | grep '^ssh-' > \"$2\"", "sh",
                              (dir_ / "host_key").string(), out});
        if (rc != 0) throw std::runtime_error("dropbearkey -y failed");
        std::istringstream key(read_file(out));
        std::string type, blob;
        key >> type >> blob;
        std::filesystem::create_directories(known_hosts.parent_path());
        std::ofstream(known_hosts, std::ios::app) << "[127.0.0.1]:" << port_ << " " << type << " " << blob << "\n";
    }

private:
    bool start() {
        std::string log = (dir_ / "log").string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::string key = (dir_ / "host_key").string(), pid_file = (dir_ / "pid").string();
        std::string listen = "127.0.0.1:" + std::to_string(port_);
        // exec keeps the pid, so the server is stopped by it like any other child.
        const char* argv[] = {"/usr/bin/unshare",
                              "--mount",
                              "--propagation",
                              "private",
                              "/bin/sh",
                              "-c",
                              "mount --bind /dev/null /usr/lib/openssh/sftp-server && exec \"$@\"",
                              "sh",
                              "/usr/sbin/dropbear",
                              "-F",
                              "-E",
                              "-p",
                              listen.c_str(),
                              "-r",
                              key.c_str(),
                              "-P",
                              pid_file.c_str(),
                              nullptr};
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) throw std::runtime_error("cannot run dropbear");
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (SshdServer::accepts_on(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop_process(pid_);
        return false;
    }

    TempDir dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace k5::test
