#include "worker/remote_wrapper.hpp"

#include <charconv>

#include "core/shell_word.hpp"

namespace k5::worker {

namespace {

// $1 mode ("command" or "script"), $2 token, $3 sudo ("1" or "0"), $4 the command, or the script's length;
// then each environment value as NAME=VALUE.
constexpr std::string_view kWrapper = R"sh(printf '\036k5w %s\n' "$$" >&2
m=$1 t=$2 s=$3 b=$4
shift 4
f=
trap '[ -n "$f" ] && rm -f "$f"; exit 143' TERM HUP INT
if [ "$m" = script ]; then
  f="${TMPDIR:-/tmp}/k5w-$t"
  (umask 077 && set -C && head -c "$b" >"$f") || exit 125
  chmod 700 "$f" || { rm -f "$f"; exit 125; }
  set -- "$@" "$f"
else
  set -- "$@" "${SHELL:-/bin/sh}" -c "$b"
fi
exec 3<&0
if [ "$s" = 1 ]; then
  sudo -S -p '' -k -- /bin/sh -c 'exec </dev/null; exec env "$@"' k5w "$@" <&3 3<&- &
else
  env "$@" </dev/null 3<&- &
fi
wait $! 2>/dev/null
r=$?
[ -n "$f" ] && rm -f "$f"
if [ $r -gt 128 ] && [ $r -le 143 ]; then
  trap - TERM HUP INT
  ulimit -c 0
  kill -$((r-128)) $$
fi
exit $r)sh";

// A negative number right after the signal is a process group for every POSIX kill, dash's too (which
// takes no "--").
constexpr std::string_view kStopper = R"sh(kill -TERM -"$1" 2>/dev/null
i=0
while kill -0 -"$1" 2>/dev/null && [ $i -lt 30 ]; do sleep 0.1; i=$((i+1)); done
kill -KILL -"$1" 2>/dev/null
rm -f "${TMPDIR:-/tmp}/k5w-$2"
exit 0)sh";

constexpr std::string_view kMarker = "\x1ek5w ";
constexpr std::size_t kMaxMarkerBytes = 32;

}  // namespace

std::string wrapped_command_line(const RunRequest& request, const std::string& token) {
    const bool script = request.kind == PayloadKind::Script;
    std::string line = "exec /bin/sh -c " + shell_quoted(kWrapper) + " k5w";
    line += script ? " script " : " command ";
    line += shell_quoted(token);
    line += request.sudo ? " 1 " : " 0 ";
    line += shell_quoted(script ? std::to_string(request.text.size()) : request.text);
    for (const auto& [name, value] : request.env) line += " " + shell_quoted(name + "=" + value);
    return line;
}

SecretText wrapper_input(const RunRequest& request, const SecretText* sudo_password) {
    SecretText input;
    if (request.kind == PayloadKind::Script) input.append(request.text);
    if (request.sudo && sudo_password) {
        input.append(sudo_password->view());
        input.append("\n");
    }
    return input;
}

std::string stop_command_line(std::int64_t pgid, const std::string& token) {
    return "/bin/sh -c " + shell_quoted(kStopper) + " k5w " + std::to_string(pgid) + " " + shell_quoted(token);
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
