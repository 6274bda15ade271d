#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/secret.hpp"
#include "worker/run_request.hpp"

namespace k5::worker {

// How a run's work reaches a host. The exec request's line is a fixed POSIX sh program (the wrapper); the
// user's command text, the environment values and our own values follow it as single-quoted positional
// parameters, so nothing the user typed or any name from the inventory ever becomes shell syntax of ours:
// the command runs as typed, under the login shell ($SHELL -c). The wrapper
// - reports its process group first, on standard error, as "\x1ek5w <pgid>\n" (sshd starts every session
//   command in a session of its own, so the wrapper's pid is its group);
// - for a script, reads exactly its length from standard input into a new 0700 file
//   "${TMPDIR:-/tmp}/k5w-<token>" (noclobber, umask 077), runs it and removes it, also when stopped;
// - with sudo, runs it through `sudo -S -p '' -k`, which reads the password line that follows the script on
//   standard input; the command itself always reads /dev/null, so it never sees the password;
// - waits for the command in the background, so the shell prints no "Killed" line of its own, and a command
//   ended by a common signal (1 to 15) ends the wrapper by the same signal: sshd then reports the signal,
//   not 128 plus its number (a command that exits 137 by itself is told as killed by signal 9, as a shell
//   tells them).
// One ASCII token of the caller's (letters and digits) names the temp file.
std::string wrapped_command_line(const RunRequest& request, const std::string& token);

// What goes on the wrapper's standard input: the script's bytes, then the sudo password's line.
SecretText wrapper_input(const RunRequest& request, const SecretText* sudo_password);

// Stops a wrapper's process group: SIGTERM, up to 3 s for it to end, then SIGKILL, and removes the script's
// temp file. `pgid` above 1.
std::string stop_command_line(std::int64_t pgid, const std::string& token);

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
