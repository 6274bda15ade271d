#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/secret.hpp"
#include "worker/run_request.hpp"

namespace k5::worker {

// How a run's work reaches a host. The exec request's line is a fixed POSIX sh program (the wrapper); the
// user's command text follows it as a single-quoted positional parameter, so nothing the user typed or any
// name from the inventory ever becomes shell syntax of ours: the command runs as typed, under the login shell
// ($SHELL -c). No secret and no name of a file to come is on that line (another user of the host can read it
// in ps): the script, the environment's values and sudo's password go on standard input. The wrapper
// - reports its process group first, on standard error, as "\x1ek5w <pgid>\n" (sshd starts every session
//   command in a session of its own, so the wrapper's pid is its group);
// - makes a directory only the login user can enter (umask 077, mktemp -d in ${TMPDIR:-/tmp}, else in ~)
//   and writes there, with noclobber, the script (0700) and the environment, runs and removes them, also
//   when stopped;
// - with sudo, runs it through `sudo -S -p '' -k`, which reads the password line that follows on standard
//   input; the command itself always reads /dev/null, so it never sees the password;
// - waits for the command in the background, so the shell prints no "Killed" line of its own, and a command
//   ended by a common signal (1 to 15) ends the wrapper by the same signal: sshd then reports the signal,
//   not 128 plus its number (a command that exits 137 by itself is told as killed by signal 9, as a shell
//   tells them).
std::string wrapped_command_line(const RunRequest& request);

// What goes on the wrapper's standard input: the script's bytes, the environment, then sudo's password line.
SecretText wrapper_input(const RunRequest& request, const SecretText* sudo_password);

// Stops a wrapper's process group: SIGTERM, up to 3 s for it to end, then SIGKILL, and removes the script's
// wrapper's directory. `pgid` above 1.
std::string stop_command_line(std::int64_t pgid);

// Takes the wrapper's report off the front of standard error, however it is split into messages.
class PgidMarker {
public:
    // The bytes of standard error that follow the report (or all of them, when there is none).
    std::string feed(std::string_view bytes);
    std::optional<std::int64_t> pgid() const { return pgid_; }

private:
    std::string head_;
    bool done_ = false;
    std::optional<std::int64_t> pgid_;
};

}  // namespace k5::worker
