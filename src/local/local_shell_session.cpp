#include "local/local_shell_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app_error.hpp"
#include "core/event_sink.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/stream_flow.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "local/user_account.hpp"
#include "local/utf8_carry.hpp"
#include "remote/session_log/session_log.hpp"
#include "terminal/terminal_mirror.hpp"

extern char** environ;

namespace k5 {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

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

// A start folder is taken only when it is a folder now; the shell is found from the home folder either way.
void start_in(ShellLaunch& plan, const std::optional<std::string>& directory) {
    struct stat st;
    if (directory && directory->starts_with('/') && ::stat(directory->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        plan.cwd = *directory;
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

// Waits for the shell to end and collects its status.
void reap(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// The shell process until it is handed to the reader thread: on a failed start it is hung up and reaped.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) : pid_(pid) {}
    ~ChildGuard() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGHUP);
        reap(pid_);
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
        reap(pid);
        fail("Failed to spawn shell", child_errno);
    }
    return pid;
}

UniqueFd duplicate(int fd, const char* what) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) fail(what, errno);
    return UniqueFd(copy);
}

void notify(int fd) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

std::string write_error(int err) { return std::string("Failed to write to shell: ") + os_error_text(err); }

// Hangs up the shell's process group, waits a grace period for the shell to go, then kills the group and
// reaps the shell.
void end_shell(pid_t pid) {
    constexpr auto kGrace = std::chrono::seconds(3);
    ::kill(-pid, SIGHUP);
    auto deadline = std::chrono::steady_clock::now() + kGrace;
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    reap(pid);
}

}  // namespace

struct LocalShellSession::Io {
    struct Pending {
        std::string data;
        std::size_t offset = 0;
        WriteDone done;
    };
    explicit Io(UniqueFd wake_fd) : wake(std::move(wake_fd)) {}
    std::mutex mu;
    std::deque<Pending> input;
    std::size_t queued = 0;
    bool stopping = false;
    bool terminal_closed = false;  // writes fail from then on
    UniqueFd wake;                 // an eventfd: input queued, room on the page, or a stop
    std::shared_ptr<StreamFlow> output;
    std::unique_ptr<TerminalMirror> terminal;
    std::shared_ptr<SessionLog> log;    // set before the thread starts
    std::atomic<bool> finished{false};  // the session's thread has nothing left to do

    // Fails every queued write; called with `mu` held, the callbacks run after it is released.
    std::vector<WriteDone> fail_all() {
        std::vector<WriteDone> done;
        for (auto& p : input) done.push_back(std::move(p.done));
        input.clear();
        queued = 0;
        return done;
    }
};

namespace {

void report(std::vector<LocalShellSession::WriteDone> done, const std::optional<std::string>& error) {
    for (auto& d : done) d(error);
}

// Writes what is queued as far as the terminal takes it, never waiting.
void write_queued(LocalShellSession::Io& io, int fd) {
    std::vector<LocalShellSession::WriteDone> written, failed;
    int err = 0;
    {
        std::lock_guard lock(io.mu);
        while (!io.input.empty()) {
            auto& p = io.input.front();
            ssize_t n = ::write(fd, p.data.data() + p.offset, p.data.size() - p.offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) break;
                err = errno;
                io.terminal_closed = true;
                failed = io.fail_all();
                break;
            }
            p.offset += static_cast<std::size_t>(n);
            io.queued -= static_cast<std::size_t>(n);
            if (p.offset < p.data.size()) continue;
            written.push_back(std::move(p.done));
            io.input.pop_front();
        }
    }
    report(std::move(written), std::nullopt);
    if (!failed.empty()) report(std::move(failed), write_error(err));
}

// Reads what the terminal holds now, up to the buffer's size: a program printing line by line would
// otherwise reach the page as an event per line. 0 at the end, -1 on an error (errno) when nothing came; an
// end or error after some bytes shows again at the next read.
ssize_t read_available(int fd, std::vector<char>& buf) {
    std::size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (got == 0) {
            return n;
        } else {
            break;
        }
    }
    return static_cast<ssize_t>(got);
}

// The session's thread: writes queued input, emits one event per read while the page has room, until the
// terminal closes or a stop is asked for; then the shell is reaped. On a stop it also closes its end of
// the terminal and ends the shell's process group, so nothing started in the shell outlives the session.
void run_shell_io(std::shared_ptr<LocalShellSession::Io> io, UniqueFd terminal, pid_t pid) {
    std::vector<char> buf(kReadSize);
    StreamFlow& output = *io->output;
    bool stopped = false;
    for (;;) {
        bool want_write;
        {
            std::lock_guard lock(io->mu);
            if (io->stopping) {
                stopped = true;
                break;
            }
            want_write = !io->input.empty() && !io->terminal_closed;
        }
        bool want_read = output.has_room() || !io->terminal->visible();
        short wanted = static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
        pollfd fds[2] = {{wanted ? terminal.get() : -1, wanted, 0}, {io->wake.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            log_err("Error reading from shell: " + os_error_text(errno));
            break;
        }
        if (fds[1].revents != 0) {
            std::uint64_t v;
            while (::read(io->wake.get(), &v, sizeof v) > 0) {
            }
        }
        if (want_write && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) write_queued(*io, terminal.get());
        if (!want_read || !(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
        ssize_t n = read_available(terminal.get(), buf);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            // EIO: every holder of the slave end has closed it, which is the end of the stream.
            if (errno != EIO) log_err("Error reading from shell: " + os_error_text(errno));
            break;
        }
        if (n == 0) break;
        if (io->log) io->log->write(std::span(reinterpret_cast<const std::uint8_t*>(buf.data()), std::size_t(n)));
        io->terminal->output(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    std::vector<LocalShellSession::WriteDone> failed;
    {
        std::lock_guard lock(io->mu);
        io->terminal_closed = true;
        failed = io->fail_all();
    }
    report(std::move(failed), write_error(EIO));
    terminal.reset();
    if (stopped) {
        end_shell(pid);
    } else {
        reap(pid);
    }
    io->finished = true;
}

}  // namespace

std::shared_ptr<LocalShellSession> LocalShellSession::start(EventSink& events, const std::string& id,
                                                            const std::optional<std::string>& directory,
                                                            std::shared_ptr<SessionLog> log) {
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
    start_in(plan, directory);

    ChildGuard child(spawn_shell(plan, slave.get()));
    slave.reset();  // from here on only the shell and its descendants hold the slave end

    // Non-blocking, so the session's thread never waits on the terminal but in poll. The flag belongs to
    // the open terminal, so it covers every duplicate below.
    int flags = ::fcntl(master.get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK) < 0) fail("Failed to get writer", errno);
    UniqueFd terminal = duplicate(master.get(), "Failed to get reader");

    auto io = std::make_shared<Io>(UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)));
    if (io->wake.get() < 0) fail("Failed to get reader", errno);
    io->log = std::move(log);
    io->output = events.open_stream("local-shell-output-" + id);
    io->output->on_room([wake = io->wake.get(), keep = std::weak_ptr<Io>(io)] {
        if (auto alive = keep.lock()) notify(wake);
    });
    // The page takes the output as text: a character cut off at the end of a read waits for the rest, and a
    // replay starts the text over.
    io->terminal = std::make_unique<TerminalMirror>(
        size.ws_col, size.ws_row,
        [&events, output = io->output, text = std::make_shared<Utf8Carry>()](std::string_view bytes, bool fresh) {
            if (fresh) *text = Utf8Carry();
            std::string chunk = text->feed(bytes);
            if (!chunk.empty()) events.emit_stream(*output, Json(std::move(chunk)), bytes.size());
        });

    pid_t pid = child.release();
    auto session = std::make_shared<LocalShellSession>(io, std::move(master), pid);
    try {
        session->thread_ = std::jthread(run_shell_io, io, std::move(terminal), pid);
    } catch (const std::system_error& e) {
        ChildGuard guard(pid);
        fail("Failed to get reader", e.code().value());
    }
    return session;
}

std::optional<std::string> LocalShellSession::log_path() const {
    if (!io_->log) return std::nullopt;
    return io_->log->path().string();
}

std::string LocalShellSession::directory() const {
    const std::string link = "/proc/" + std::to_string(pid_) + "/cwd";
    std::error_code ec;
    auto target = std::filesystem::read_symlink(link, ec);
    if (ec) fail("Failed to read the shell's folder", ec.value());
    return target.string();
}

LocalShellSession::LocalShellSession(std::shared_ptr<Io> io, UniqueFd master, pid_t pid)
    : io_(std::move(io)), master_(std::move(master)), pid_(pid) {}

LocalShellSession::~LocalShellSession() {
    stop();
    if (thread_.joinable()) thread_.join();
}

bool LocalShellSession::finished() const { return io_->finished; }

void LocalShellSession::write(std::string data, WriteDone done) {
    {
        std::lock_guard lock(io_->mu);
        if (io_->stopping || io_->terminal_closed) {
            done(write_error(EIO));
            return;
        }
        if (io_->queued + data.size() > kMaxQueued) {
            done("Failed to write to shell: the shell is not reading its input");
            return;
        }
        io_->queued += data.size();
        io_->input.push_back({std::move(data), 0, std::move(done)});
    }
    notify(io_->wake.get());
}

void LocalShellSession::resize(std::uint16_t cols, std::uint16_t rows) {
    winsize size{rows, cols, 0, 0};
    if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0) fail("Failed to resize PTY", errno);
    io_->terminal->resize(cols, rows);
    if (io_->log) io_->log->shown(cols);
}

void LocalShellSession::set_visible(bool visible) {
    io_->terminal->set_visible(visible);
    notify(io_->wake.get());  // a hidden terminal's thread no longer waits for the page
}

void LocalShellSession::stop() {
    std::vector<WriteDone> failed;
    {
        std::lock_guard lock(io_->mu);
        if (io_->stopping) return;
        io_->stopping = true;
        failed = io_->fail_all();
        // A shell at its prompt takes the empty line and the end of file and exits on its own. The write
        // never waits: with a full input queue it is simply dropped.
        termios attrs;
        if (!io_->terminal_closed && ::tcgetattr(master_.get(), &attrs) == 0 && attrs.c_cc[VEOF] != _POSIX_VDISABLE) {
            const char bytes[2] = {'\n', static_cast<char>(attrs.c_cc[VEOF])};
            [[maybe_unused]] ssize_t n = ::write(master_.get(), bytes, sizeof bytes);
        }
    }
    report(std::move(failed), write_error(EIO));
    io_->output->close();
    notify(io_->wake.get());
}

}  // namespace k5
