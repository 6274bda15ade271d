#include "tools/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/unique_fd.hpp"

extern char** environ;

namespace k5 {

namespace {

[[noreturn]] void throw_errno(int err, const char* what) {
    throw std::system_error(err, std::generic_category(), what);
}

struct Pipe {
    UniqueFd read, write;
};

Pipe make_pipe() {
    int fds[2];
    // Close-on-exec, so no other child started meanwhile holds our ends open.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno, "pipe2");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&fa_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
    void dup_to(int fd, int target) { posix_spawn_file_actions_adddup2(&fa_, fd, target); }
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
};

// The child starts with default signal handling and nothing blocked, whatever this process set up.
class SpawnAttributes {
public:
    explicit SpawnAttributes(bool new_session) {
        posix_spawnattr_init(&attr_);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr_, &none);
        posix_spawnattr_setsigdefault(&attr_, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (new_session) flags |= POSIX_SPAWN_SETSID;
        posix_spawnattr_setflags(&attr_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    posix_spawnattr_t* get() { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : extra)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (auto& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

pid_t spawn(std::vector<std::string> argv, FileActions* actions, SpawnAttributes& attrs,
            std::vector<std::string>* env) {
    if (argv.empty()) throw std::invalid_argument("empty argv");
    auto args = c_strings(argv);
    std::vector<char*> envp = env ? c_strings(*env) : std::vector<char*>{};
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], actions ? actions->get() : nullptr, attrs.get(), args.data(),
                            env ? envp.data() : environ);
    if (rc != 0) throw_errno(rc, "posix_spawnp");
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// Reads both streams until each ends, so a child filling one cannot stall on the other. False when
// `limit` (0: none) passed first.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + limit;
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        int wait_ms = -1;
        if (limit.count() > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            wait_ms = static_cast<int>(std::min<long long>(left, 60'000));
        }
        if (::poll(fds, 2, wait_ms) < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

// Collects the started programs nobody waits for, so none stays a zombie. One thread for them all, owned by
// the process: it looks in on its children now and then while there are any, and at exit stops without
// waiting for them (an open editor must not hold the app's exit).
class ChildReaper {
public:
    static ChildReaper& instance() {
        static ChildReaper reaper;
        return reaper;
    }

    void add(pid_t pid) {
        std::lock_guard lock(mu_);
        pids_.push_back(pid);
        wake_.notify_one();
    }

private:
    static constexpr auto kLookInterval = std::chrono::milliseconds(200);

    ChildReaper() = default;

    void run(std::stop_token stop) {
        std::unique_lock lock(mu_);
        while (!stop.stop_requested()) {
            // Gone from the list once collected, or once no child of ours (ECHILD).
            std::erase_if(pids_, [](pid_t pid) {
                int rc = ::waitpid(pid, nullptr, WNOHANG);
                return rc > 0 || (rc < 0 && errno != EINTR);
            });
            if (pids_.empty())
                wake_.wait(lock, stop, [&] { return !pids_.empty(); });
            else
                wake_.wait_for(lock, stop, kLookInterval, [] { return false; });
        }
    }

    std::mutex mu_;
    std::condition_variable_any wake_;
    std::vector<pid_t> pids_;
    std::jthread thread_{[this](std::stop_token stop) { run(stop); }};  // last: stopped and joined first
};

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
    // The input goes in before the child exists: it fits the pipe, and a child that exits without
    // reading it cannot make this write fail.
    if (options.input.size() > 4096) throw std::invalid_argument("program input too large for the pipe");
    std::size_t written = 0;
    while (written < options.input.size()) {
        ssize_t n = ::write(in.write.get(), options.input.data() + written, options.input.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno, "write");
        }
        written += static_cast<std::size_t>(n);
    }
    in.write.reset();

    FileActions actions;
    actions.dup_to(in.read.get(), STDIN_FILENO);
    actions.dup_to(out.write.get(), STDOUT_FILENO);
    actions.dup_to(err.write.get(), STDERR_FILENO);
    SpawnAttributes attrs(options.new_session);
    auto env = environment_with(options.env);
    pid_t pid = spawn(argv, &actions, attrs, &env);
    in.read.reset();
    out.write.reset();
    err.write.reset();

    ProgramResult result;
    try {
        if (!drain(out.read.get(), err.read.get(), result.out, result.err, options.time_limit)) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
        }
    } catch (...) {
        wait_for(pid);
        throw;
    }
    int status = wait_for(pid);
    result.success = !result.timed_out && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

void start_program(const std::vector<std::string>& argv) {
    SpawnAttributes attrs(false);
    pid_t pid = spawn(argv, nullptr, attrs, nullptr);
    // Nobody looks at the exit status, but it must still be collected or the child stays a zombie.
    try {
        ChildReaper::instance().add(pid);
    } catch (const std::system_error&) {
        // The program runs all the same; without the reaper's thread, it stays a zombie.
    }
}

}  // namespace k5
