#pragma once
// A real Xvfb display for tests that lend a display to a server: it takes only clients with its cookie,
// which a test's own X programs find in `authority()`. Started as a child process, stopped by its PID.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"

namespace k5::test {

class XvfbDisplay {
public:
    static constexpr const char* kCookie = "0123456789abcdef0123456789abcdef";

    // Empty when Xvfb and xauth are here; otherwise why not (tests skip with it).
    static std::string unavailable_reason() {
        if (auto why = missing_program("/usr/bin/Xvfb", "xvfb"); !why.empty()) return why;
        return missing_program("/usr/bin/xauth", "xauth");
    }

    XvfbDisplay() {
        // The server reads every cookie of its file, whatever display the entry names. It must not reset when
        // its last client leaves, as a desktop never does: that would forget the cookies xauth generates.
        add_cookie(":0");
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::string auth = authority().string();
        const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "3",       "-auth", auth.c_str(), "-nolisten",
                              "tcp",           "-noreset",   "-screen", "0",     "640x480x24", nullptr};
        int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot run Xvfb");
        }
        // The display number, written once the server takes clients.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        ::close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not start");
        name_ = ":" + number;
        add_cookie(name_);
    }
    ~XvfbDisplay() { stop_process(pid_); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }
    std::filesystem::path authority() const { return dir_ / "Xauthority"; }

    // What `xwininfo -root -tree` shows of the display, run as a local client of it.
    std::string window_tree() const {
        std::string out_file = (dir_ / "tree.txt").string();
        std::string command = "DISPLAY=" + name_ + " XAUTHORITY=" + authority().string() +
                              " /usr/bin/xwininfo -root -tree > " + out_file + " 2>&1";
        run_program({"/bin/sh", "-c", command});
        return read_file(out_file);
    }

private:
    void add_cookie(const std::string& display) {
        if (run_program({"/usr/bin/xauth", "-q", "-f", authority().string(), "add", display, ".", kCookie}) != 0)
            throw std::runtime_error("xauth add failed");
    }

    TempDir dir_;
    std::string name_;
    pid_t pid_ = -1;
};

}  // namespace k5::test
