#include "remote/scp/shell_listing.hpp"

#include <charconv>
#include <cmath>
#include <ctime>

#include "core/app_error.hpp"
#include "core/echoed.hpp"

namespace k5 {

namespace {

using Kind = RemoteNode::Kind;

[[noreturn]] void unreadable(const std::string& dir, const std::string& why) {
    throw AppError::ssh("Failed to read directory: " + echoed(dir) + ": " + why);
}

Kind kind_of_letter(char c) {
    switch (c) {
        case 'f':
        case '-':
            return Kind::File;
        case 'd':
            return Kind::Directory;
        case 'l':
            return Kind::Link;
        default:
            return Kind::Other;
    }
}

// The next field up to a space; the view moves past it.
std::string_view field(std::string_view& rest) {
    auto space = rest.find(' ');
    std::string_view f = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    return f;
}

template <class T>
bool number(std::string_view text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "L f 3 1797378820.9232424340 644 name": whether it is a link, the type (its target's when it is one, "l"
// when it leads nowhere), size, time and mode of what it leads to, then the name up to the NUL.
RemoteNode find_entry(std::string_view rec, const std::string& dir) {
    std::string_view link = field(rec), type = field(rec), size = field(rec), time = field(rec);
    field(rec);  // the mode
    RemoteNode n;
    double seconds = 0;
    // A time must fit the clock it goes into (not infinite, not NaN, within 64-bit seconds).
    if (link.size() != 1 || type.size() != 1 || !number(size, n.size) || rec.empty() ||
        (std::from_chars(time.data(), time.data() + time.size(), seconds).ec != std::errc()) ||
        !(std::fabs(seconds) < 9e18))
        unreadable(dir, "an entry is not understood");
    n.mtime = static_cast<std::int64_t>(std::floor(seconds));
    n.name = std::string(rec);
    n.path = remote_child(dir, n.name);
    n.target = type[0] == 'l' ? Kind::Other : kind_of_letter(type[0]);
    n.kind = link[0] == 'L' ? Kind::Link : n.target;
    return n;
}

std::vector<RemoteNode> parse_find(std::string_view out, const std::string& dir) {
    std::vector<RemoteNode> nodes;
    while (!out.empty()) {
        auto end = out.find('\0');
        if (end == std::string_view::npos) unreadable(dir, "the listing ended early");
        nodes.push_back(find_entry(out.substr(0, end), dir));
        out.remove_prefix(end + 1);
    }
    return nodes;
}

// "Dec 16 11:21" (within the last half year: the year that puts it in the past) or "Dec 16  2025", the
// server's local time read as UTC: `ls -la` says no more.
bool ls_time(std::string_view month, std::string_view day, std::string_view when, std::int64_t& out) {
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    auto at = kMonths.find(month);
    std::tm tm{};
    if (month.size() != 3 || at == std::string_view::npos || at % 3 != 0 || !number(day, tm.tm_mday)) return false;
    tm.tm_mon = static_cast<int>(at / 3);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    ::gmtime_r(&now, &today);
    auto colon = when.find(':');
    if (colon == std::string_view::npos) {
        if (!number(when, tm.tm_year)) return false;
        tm.tm_year -= 1900;
    } else {
        if (!number(when.substr(0, colon), tm.tm_hour) || !number(when.substr(colon + 1), tm.tm_min)) return false;
        tm.tm_year = today.tm_year;
        if (::timegm(&tm) > now + 86400) --tm.tm_year;
    }
    out = static_cast<std::int64_t>(::timegm(&tm));
    return true;
}

// "-rw-r--r-- 1 owner group 3 Dec 16 11:21 name" (C locale, GNU or BusyBox): a link's " -> target" is cut
// off; its target is not known.
bool ls_entry(std::string_view line, const std::string& dir, RemoteNode& n) {
    std::string_view rest = line;
    // Columns are padded with spaces; the name starts after the one space that follows the time.
    auto next = [&] {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        return field(rest);
    };
    std::string_view mode = next();
    if (mode.size() < 10) return false;
    next(), next(), next();  // links, owner, group
    std::string_view size = next();
    bool device = mode[0] == 'c' || mode[0] == 'b';
    if (device) size = next();  // "major, minor"
    std::string_view month = next(), day = next(), when = next();
    if ((!device && !number(size, n.size)) || !ls_time(month, day, when, n.mtime) || rest.empty()) return false;
    n.kind = kind_of_letter(mode[0]);
    n.target = n.kind == Kind::Link ? Kind::Other : n.kind;
    if (n.kind == Kind::Link) rest = rest.substr(0, rest.rfind(" -> "));
    n.name = std::string(rest);
    n.path = remote_child(dir, n.name);
    return true;
}

std::vector<RemoteNode> parse_ls(std::string_view out, const std::string& dir) {
    std::vector<RemoteNode> nodes;
    while (!out.empty()) {
        auto end = out.find('\n');
        std::string_view line = out.substr(0, end);
        out = end == std::string_view::npos ? std::string_view{} : out.substr(end + 1);
        if (line.empty() || line.starts_with("total ")) continue;
        RemoteNode n;
        if (!ls_entry(line, dir, n))
            unreadable(dir,
                       "a line of `ls` is not understood (a name with a line feed cannot be listed without "
                       "GNU find or stat)");
        if (n.name != "." && n.name != "..") nodes.push_back(std::move(n));
    }
    return nodes;
}

}  // namespace

const std::string& listing_script() {
    // F: GNU find. S: a loop of the shell's own, with stat for size and time (BusyBox has it; the names
    // come from the shell's glob, so every name reads back exactly). P: POSIX `ls -la`.
    static const std::string script =
        "cd -- \"$1\" || exit 2\n"
        "if LC_ALL=C find . -maxdepth 0 -printf \"\" >/dev/null 2>&1; then\n"
        "  echo F; LC_ALL=C exec find -L . -mindepth 1 -maxdepth 1 \\( -xtype l -printf \"L \" -o -printf \"- \" \\)"
        " -printf \"%y %s %T@ %m %f\\0\"\n"
        "elif LC_ALL=C stat -c %Y . >/dev/null 2>&1; then\n"
        "  echo S\n"
        "  for f in .* *; do\n"
        "    case $f in .|..) continue ;; esac\n"
        "    if [ -L \"$f\" ]; then l=L; elif [ -e \"$f\" ]; then l=-; else continue; fi\n"
        "    if [ -d \"$f\" ]; then y=d; elif [ -f \"$f\" ]; then y=f; elif [ -e \"$f\" ]; then y=o; else y=l; fi\n"
        "    t=$(LC_ALL=C stat -L -c \"%s %Y\" -- \"$f\" 2>/dev/null || LC_ALL=C stat -c \"%s %Y\" -- \"$f\") ||"
        " continue\n"
        "    printf \"%s %s %s 0 %s\\0\" \"$l\" \"$y\" \"$t\" \"$f\"\n"
        "  done\n"
        "else\n"
        "  echo P; LC_ALL=C exec ls -la\n"
        "fi\n";
    return script;
}

std::vector<RemoteNode> parse_listing(std::string_view output, const std::string& dir) {
    auto nl = output.find('\n');
    std::string_view form = output.substr(0, nl);
    std::string_view body = nl == std::string_view::npos ? std::string_view{} : output.substr(nl + 1);
    if (form == "F" || form == "S") return parse_find(body, dir);
    if (form == "P") return parse_ls(body, dir);
    unreadable(dir, "the server's answer is not a listing");
}

std::string remote_child(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace k5
