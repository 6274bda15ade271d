#include "worker/remote_wrapper.hpp"

#include <charconv>

#include "core/shell_word.hpp"

namespace k5::worker {

namespace {

// $1 mode ("command" or "script"), $2 sudo ("1" or "0"), $3 the command, or the script's length, $4 the
// length of the environment's text. Standard input: the script, the environment as "export NAME='value'"
// lines, then sudo's password line. Everything goes in a directory only the login user can enter, made
// anew by mktemp; its "pgid" file lets the stopper find it without a name on any command line.
constexpr std::string_view kWrapper = R"sh(printf '\036k5w %s\n' "$$" >&2
m=$1 s=$2 b=$3 e=$4
d=
trap '[ -n "$d" ] && rm -rf -- "$d"; exit 143' TERM HUP INT
umask 077
set -C
d=$(mktemp -d "${TMPDIR:-/tmp}/k5w.XXXXXXXXXX" 2>/dev/null || mktemp -d "$HOME/.k5w.XXXXXXXXXX") || exit 125
printf '%s\n' "$$" >"$d/pgid" || exit 125
if [ "$m" = script ]; then
  head -c "$b" >"$d/script" && chmod 700 "$d/script" || { rm -rf -- "$d"; exit 125; }
  set -- "$d/script"
else
  set -- "${SHELL:-/bin/sh}" -c "$b"
fi
head -c "$e" >"$d/env" || { rm -rf -- "$d"; exit 125; }
exec 3<&0
if [ "$s" = 1 ]; then
  sudo -S -p '' -k -- /bin/sh -c '. "$1"; shift; exec "$@" </dev/null' k5w "$d/env" "$@" <&3 3<&- &
else
  (. "$d/env"; exec "$@" </dev/null) 3<&- &
fi
wait $! 2>/dev/null
r=$?
rm -rf -- "$d"
if [ $r -gt 128 ] && [ $r -le 143 ]; then
  trap - TERM HUP INT
  ulimit -c 0
  kill -$((r-128)) $$
fi
exit $r)sh";

// A negative number right after the signal is a process group for every POSIX kill, dash's too (which
// takes no "--"). The wrapper's directory is the one of ours whose "pgid" names the group.
constexpr std::string_view kStopper = R"sh(kill -TERM -"$1" 2>/dev/null
i=0
while kill -0 -"$1" 2>/dev/null && [ $i -lt 30 ]; do sleep 0.1; i=$((i+1)); done
kill -KILL -"$1" 2>/dev/null
for d in "${TMPDIR:-/tmp}"/k5w.* "$HOME"/.k5w.*; do
  [ -d "$d" ] && [ ! -L "$d" ] && [ "$(cat "$d/pgid" 2>/dev/null)" = "$1" ] && rm -rf -- "$d"
done
exit 0)sh";

// The environment as lines a POSIX shell runs with ".": each value single-quoted.
std::string environment_text(const RunRequest& request) {
    std::string text;
    for (const auto& [name, value] : request.env) text += "export " + name + "=" + shell_quoted(value) + "\n";
    return text;
}

constexpr std::string_view kMarker = "\x1ek5w ";
constexpr std::size_t kMaxMarkerBytes = 32;

}  // namespace

std::string wrapped_command_line(const RunRequest& request) {
    const bool script = request.kind == PayloadKind::Script;
    std::string line = "exec /bin/sh -c " + shell_quoted(kWrapper) + " k5w";
    line += script ? " script" : " command";
    line += request.sudo ? " 1 " : " 0 ";
    line += shell_quoted(script ? std::to_string(request.text.size()) : request.text);
    line += " " + std::to_string(environment_text(request).size());
    return line;
}

SecretText wrapper_input(const RunRequest& request, const SecretText* sudo_password) {
    SecretText input;
    if (request.kind == PayloadKind::Script) input.append(request.text);
    input.append(environment_text(request));
    if (request.sudo && sudo_password) {
        input.append(sudo_password->view());
        input.append("\n");
    }
    return input;
}

std::string stop_command_line(std::int64_t pgid) {
    return "/bin/sh -c " + shell_quoted(kStopper) + " k5w " + std::to_string(pgid);
}

std::string PgidMarker::feed(std::string_view bytes) {
    if (done_) return std::string(bytes);
    head_.append(bytes);
    const std::size_t common = std::min(head_.size(), kMarker.size());
    if (head_.compare(0, common, kMarker, 0, common) != 0) {
        done_ = true;
        return std::move(head_);
    }
    auto lf = head_.find('\n');
    if (lf == std::string::npos) {
        if (head_.size() <= kMaxMarkerBytes) return {};
        done_ = true;
        return std::move(head_);
    }
    std::int64_t pgid = 0;
    const char* first = head_.data() + kMarker.size();
    auto [end, ec] = std::from_chars(first, head_.data() + lf, pgid);
    done_ = true;
    if (ec != std::errc() || end != head_.data() + lf || pgid < 2) return std::move(head_);
    pgid_ = pgid;
    return head_.substr(lf + 1);
}

}  // namespace k5::worker
