/*
 * Starts the child with posix_spawnp in the given folder, with its stdin on one end of a socket
 * pair and its stdout and stderr on pipes, and keeps the parent's ends. Every end is created
 * close-on-exec, so the child holds only the copies that dup2 puts on 0, 1 and 2. pid_ stays set
 * until wait() reaps the child; the destructor kills and reaps a child that was never waited for.
 */
#include "remote/zmodem/lrzsz_child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

// Passed to the spawn so the child inherits this process's environment.
extern char** environ;

namespace k5 {

namespace {

struct Pipe {
    UniqueFd read, write;
};

Pipe make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    // fds[0] is the read end and fds[1] the write end.
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The child's input is a socket, so a write after the child is gone fails with EPIPE (send with
// MSG_NOSIGNAL) instead of raising SIGPIPE in the whole program.
Pipe make_input() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair");
    // The child gets fds[0] as its stdin, and fds[1] is kept for writing to it.
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The spawn's file actions, freed when they go.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

LrzszChild::Started start_child(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    Pipe in = make_input(), out = make_pipe(), err = make_pipe();
    SpawnActions spawn;
    posix_spawn_file_actions_adddup2(&spawn.actions, in.read.get(), 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.write.get(), 2);
    // A non-standard extension: the child changes into folder before exec.
    posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, hence rc goes into the
    // system_error.
    int rc = ::posix_spawnp(&pid, args[0], &spawn.actions, nullptr, args.data(), environ);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + argv[0]);
    ::fcntl(in.write.get(), F_SETFL, O_NONBLOCK);
    // The child-side ends close when in, out and err go at return, so the parent's reads reach end
    // of file once the child closes its own copies.
    return {pid, std::move(in.write), std::move(out.read), std::move(err.read)};
}

}  // namespace

LrzszChild::LrzszChild(const std::vector<std::string>& argv, const std::filesystem::path& folder)
    : LrzszChild(start_child(argv, folder)) {}

LrzszChild::LrzszChild(Started started)
    : pid_(started.pid),
      input_(std::move(started.input)),
      output_(std::move(started.output)),
      errors_(std::move(started.errors)) {}

LrzszChild::~LrzszChild() {
    // pid_ is -1 once wait() has reaped the child, so nothing is killed or awaited twice.
    if (pid_ < 0) return;
    kill();
    wait();
}

void LrzszChild::kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
}

bool LrzszChild::wait() {
    if (pid_ < 0) return false;
    int status = 0;
    // Retried when a signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Cleared whatever the result, so the destructor does not wait again.
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace k5
