#pragma once
// A real Dropbear SSH server on 127.0.0.1 for tests, started as a child process and stopped by its PID. It
// runs in a mount namespace of its own in which the system's sftp-server cannot be run, as on a small device
// without SFTP, and BusyBox may stand in for some programs. Logs in the sshd tests' user (see
// sshd_server.hpp) with its password.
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
#include <vector>

#include "support/sshd_server.hpp"

namespace k5::test {

// How the server's own programs differ from the system's, inside its namespace: each named program of
// /usr/bin is BusyBox's applet of that name (as on a router), or is missing.
struct DropbearOptions {
    std::vector<std::string> busybox_applets;
    std::vector<std::string> missing_programs;
};

class DropbearServer {
public:
    // Empty when Dropbear can run here; otherwise why not.
    static std::string unavailable_reason() {
        if (auto why = SshdServer::unavailable_reason(); !why.empty()) return why;
        return missing_program("/usr/sbin/dropbear", "dropbear-bin");
    }

    explicit DropbearServer(DropbearOptions options = {}) : options_(std::move(options)) {
        if (!options_.busybox_applets.empty() && ::access("/usr/bin/busybox", X_OK) != 0)
            throw std::runtime_error("/usr/bin/busybox is not installed");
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
        std::string mounts = "mount --bind /dev/null /usr/lib/openssh/sftp-server";
        for (const auto& applet : options_.busybox_applets)
            mounts += " && mount --bind /usr/bin/busybox /usr/bin/" + applet;
        for (const auto& program : options_.missing_programs)
            mounts += " && mount --bind /dev/null /usr/bin/" + program;
        mounts += " && exec \"$@\"";
        // exec keeps the pid, so the server is stopped by it like any other child.
        const char* argv[] = {"/usr/bin/unshare",
                              "--mount",
                              "--propagation",
                              "private",
                              "/bin/sh",
                              "-c",
                              mounts.c_str(),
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

    DropbearOptions options_;
    TempDir dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace k5::test
