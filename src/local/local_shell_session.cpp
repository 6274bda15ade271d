#include "local/local_shell_session.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "core/app_error.hpp"
#include "core/event_sink.hpp"
#include "core/json.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "local/user_account.hpp"
#include "local/utf8_carry.hpp"
#include "core/unique_fd.hpp"

extern char** environ;

namespace k5 {

namespace {

constexpr std::size_t kReadSize = 8192;

[[noreturn]] void fail(const char* what, int err) { throw PlainError(std::string(what) + ": " + os_error_text(err)); }

bool is_executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Everything the child needs, prepared before fork: after it only async-signal-safe calls are made.
struct ShellLaunch {
    std::string program;  // also argument zero
    std::string executable;
    std::string cwd;
    std::vector<std::string> env;
};

ShellLaunch plan_launch() {
    ShellLaunch plan;
    const char* shell = std::getenv("SHELL");
    plan.program = shell && is_valid_utf8(shell) ? shell : "/bin/bash";

    UserAccount user = current_user_account();
    const char* home = std::getenv("HOME");
    plan.cwd = home && *home ? home : !user.home.empty() ? user.home : "/";

    std::string login_shell = is_valid_utf8(user.shell) && is_executable_file(user.shell) ? user.shell : "/bin/sh";
    std::string path_var;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("TERM=") || entry.starts_with("SHELL=")) continue;
        if (entry.starts_with("PATH=")) path_var = entry.substr(5);
        plan.env.emplace_back(entry);
    }
    plan.env.push_back("TERM=xterm-256color");
    plan.env.push_back("SHELL=" + login_shell);

    // An absolute path is run as it is; a relative one is looked for in the shell's working directory,
    // then along PATH.
    if (plan.program.starts_with('/')) {
        if (::access(plan.program.c_str(), X_OK) != 0) fail("Failed to spawn shell", errno);
        plan.executable = plan.program;
        return plan;
    }
    std::vector<std::string> candidates{plan.cwd + "/" + plan.program};
    if (!plan.program.empty()) {
        for (std::size_t start = 0; start <= path_var.size();) {
            std::size_t end = path_var.find(':', start);
            if (end == std::string::npos) end = path_var.size();
            std::string dir = path_var.substr(start, end - start);
            if (!dir.empty()) candidates.push_back(dir + "/" + plan.program);
            start = end + 1;
        }
    }
    for (const auto& c : candidates) {
        if (is_executable_file(c)) {
            plan.executable = c;
            return plan;
        }
    }
    fail("Failed to spawn shell", ENOENT);
}

// The child side of the fork. Reports a failure by writing errno to `report` and exiting.
[[noreturn]] void exec_shell(int slave, int report, const char* executable, char* const argv[], char* const envp[],
                             const char* cwd) {
    auto die = [report](int err) {
        [[maybe_unused]] ssize_t n = ::write(report, &err, sizeof err);
        ::_exit(127);
    };
    if (::setsid() < 0) die(errno);
    if (::ioctl(slave, TIOCSCTTY, 0) < 0) die(errno);
    for (int fd = 0; fd < 3; ++fd)
        if (::dup2(slave, fd) < 0) die(errno);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM}) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(cwd) < 0) die(errno);
    // Every descriptor above 2 goes at exec; the report pipe stays usable until then.
    if (::close_range(3U, ~0U, CLOSE_RANGE_CLOEXEC) < 0) {
        for (int fd = 3; fd < 65536; ++fd)
            if (fd != report) ::close(fd);
    }
    ::execve(executable, argv, envp);
    die(errno);
    ::_exit(127);
}

// The shell process until it is handed to the reader thread: on a failed start it is hung up and reaped.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    ~ChildGuard() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGHUP);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_t release() { return std::exchange(pid_, -1); }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

private:
    pid_t pid_;
};

pid_t spawn_shell(const ShellLaunch& plan, int slave) {
    std::vector<char*> argv{const_cast<char*>(plan.program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& e : plan.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) fail("Failed to spawn shell", errno);
    UniqueFd report_read(report[0]), report_write(report[1]);
    pid_t pid = ::fork();
    if (pid < 0) fail("Failed to spawn shell", errno);
    if (pid == 0)
        exec_shell(slave, report_write.get(), plan.executable.c_str(), argv.data(), envp.data(), plan.cwd.c_str());
    report_write.reset();
    int child_errno = 0;
    ssize_t n;
    while ((n = ::read(report_read.get(), &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        fail("Failed to spawn shell", child_errno);
    }
    return pid;
}

UniqueFd duplicate(int fd, const char* what) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) fail(what, errno);
    return UniqueFd(copy);
}

// The reader thread: one event per read until the terminal closes or a stop is asked for, then the shell
// is reaped. On a stop it also closes its end of the terminal and hangs up the shell's process group,
// so nothing started in the shell outlives the session.
void read_shell_output(EventSink& events, const std::string& id, UniqueFd reader, UniqueFd stop_wait, pid_t pid) {
    const std::string event = "local-shell-output-" + id;
    Utf8Carry text;
    std::vector<char> buf(kReadSize);
    bool stopped = false;
    for (;;) {
        pollfd fds[2] = {{reader.get(), POLLIN, 0}, {stop_wait.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "Error reading from shell: %s\n", os_error_text(errno).c_str());
            break;
        }
        if (fds[1].revents != 0) {
            stopped = true;
            break;
        }
        ssize_t n = ::read(reader.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            // EIO: every holder of the slave end has closed it, which is the end of the stream.
            if (errno != EIO) std::fprintf(stderr, "Error reading from shell: %s\n", os_error_text(errno).c_str());
            break;
        }
        if (n == 0) break;
        std::string chunk = text.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        if (!chunk.empty()) events.emit(event, Json(chunk));
    }
    if (std::string rest = text.finish(); !rest.empty() && !stopped) events.emit(event, Json(rest));
    reader.reset();
    if (stopped) ::kill(-pid, SIGHUP);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::shared_ptr<LocalShellSession> LocalShellSession::start(EventSink& events, const std::string& id) {
    // Both ends close-on-exec from the start: a program another thread starts meanwhile must never hold
    // the slave end, or the terminal would outlive its shell.
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
        fail("Failed to open PTY", errno);
    UniqueFd slave(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (slave.get() < 0) fail("Failed to open PTY", errno);
    winsize size{30, 120, 0, 0};
    if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) fail("Failed to open PTY", errno);

    ShellLaunch plan = plan_launch();

    ChildGuard child(spawn_shell(plan, slave.get()));
    slave.reset();  // from here on only the shell and its descendants hold the slave end

    // Non-blocking, so the reader can be told to stop and a write waiting for room never blocks a stop.
    // The flag belongs to the open terminal, so it covers every duplicate below.
    int flags = ::fcntl(master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) < 0) fail("Failed to get writer", errno);
    UniqueFd writer = duplicate(master.get(), "Failed to get writer");
    UniqueFd reader = duplicate(master.get(), "Failed to get reader");
    int stop_pipe[2];
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) fail("Failed to get reader", errno);
    UniqueFd stop_wait(stop_pipe[0]), stop_signal(stop_pipe[1]);

    pid_t pid = child.release();
    auto session = std::make_shared<LocalShellSession>(std::move(writer), std::move(master), std::move(stop_signal), pid);
    try {
        std::thread(read_shell_output, std::ref(events), id, std::move(reader), std::move(stop_wait), pid).detach();
    } catch (const std::system_error& e) {
        ChildGuard reap(pid);
        session.reset();
        fail("Failed to get reader", e.code().value());
    }
    return session;
}

LocalShellSession::LocalShellSession(UniqueFd writer, UniqueFd master, UniqueFd reader_stop, pid_t pid)
    : writer_(std::move(writer)), master_(std::move(master)), reader_stop_(std::move(reader_stop)), pid_(pid) {}

LocalShellSession::~LocalShellSession() = default;

void LocalShellSession::write(std::string_view data) {
    std::lock_guard guard(write_lock_);
    while (!data.empty()) {
        ssize_t n = ::write(writer_.get(), data.data(), data.size());
        if (n >= 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) fail("Failed to write to shell", errno);
        // The shell is not reading: wait for room, or for every holder of the slave end to close it.
        pollfd p{writer_.get(), POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) fail("Failed to write to shell", errno);
        if (p.revents & (POLLHUP | POLLERR)) fail("Failed to write to shell", EIO);
    }
}

void LocalShellSession::resize(std::uint16_t cols, std::uint16_t rows) {
    winsize size{rows, cols, 0, 0};
    if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0) fail("Failed to resize PTY", errno);
}

void LocalShellSession::stop() {
    // A shell at its prompt takes the empty line and the end of file and exits on its own. The write never
    // waits: with a full input queue it is simply dropped.
    termios attrs;
    if (::tcgetattr(writer_.get(), &attrs) == 0 && attrs.c_cc[VEOF] != _POSIX_VDISABLE) {
        const char bytes[2] = {'\n', static_cast<char>(attrs.c_cc[VEOF])};
        [[maybe_unused]] ssize_t n = ::write(writer_.get(), bytes, sizeof bytes);
    }
    reader_stop_.reset();
}

}  // namespace k5
