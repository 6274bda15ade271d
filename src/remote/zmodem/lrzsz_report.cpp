/*
 * Parses one stderr line of rz or sz: a file name after a Receiving or Sending lead, or a
 * done/total byte pair after a Bytes lead; any field the line does not give stays empty.
 */
#include "remote/zmodem/lrzsz_report.hpp"

#include <charconv>

namespace k5 {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> number(std::string_view s) {
    s = trimmed(s);
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Empty or non-numeric text gives no value rather than 0, and so does a number too big for 64
    // bits, which from_chars reports as out of range.
    if (ec != std::errc() || end == s.data()) return std::nullopt;
    return n;
}

}  // namespace

LrzszLine read_lrzsz_line(std::string_view line) {
    LrzszLine out;
    for (std::string_view lead : {"Receiving: ", "Sending: "}) {
        if (line.starts_with(lead)) out.file = std::string(trimmed(line.substr(lead.size())));
    }
    for (std::string_view lead : {"Bytes received:", "Bytes Sent:"}) {
        if (!line.starts_with(lead)) continue;
        auto rest = line.substr(lead.size());
        auto slash = rest.find('/');
        // Without a slash the line holds no progress pair, and both fields stay empty.
        if (slash == std::string_view::npos) break;
        auto after = rest.substr(slash + 1);
        out.done = number(rest.substr(0, slash));
        // The total ends at the first B or tab, so any text after it is ignored; "Bytes received:
        // 1024/3000000" gives done 1024 and total 3000000.
        out.total = number(after.substr(0, after.find_first_of("B\t")));
    }
    return out;
}

}  // namespace k5
