/*
 * Reads and writes SCP control lines. parse_scp_record splits a line into space-ended words and
 * exact numbers, and any mismatch ends in the one not-understood error. scp_file_record builds the
 * 'C' line that opens a file.
 */
#include "remote/scp/scp_record.hpp"

#include <charconv>
#include <cstdio>

#include "core/app_error.hpp"
#include "core/echoed.hpp"

namespace k5 {

namespace {

[[noreturn]] void not_understood() { throw AppError::ssh("SCP: the server sent a line that is not understood"); }

std::string_view word(std::string_view& rest) {
    auto space = rest.find(' ');
    if (space == std::string_view::npos) not_understood();
    std::string_view w = rest.substr(0, space);
    rest.remove_prefix(space + 1);
    return w;
}

template <class T>
T number(std::string_view text, int base = 10) {
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The whole text must be a number in the given base: "644" in base 8 gives 420, while "",
    // "12x" or a value too big for T are refused.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) not_understood();
    return v;
}

}  // namespace

ScpRecord parse_scp_record(std::string_view line) {
    if (line.empty()) not_understood();
    ScpRecord r;
    r.type = line[0];
    std::string_view rest = line.substr(1);
    if (r.type == 'E') {
        if (!rest.empty()) not_understood();
        return r;
    }
    if (r.type == 'T') {
        r.mtime = number<std::int64_t>(word(rest));
        return r;
    }
    if (r.type != 'C' && r.type != 'D') not_understood();
    r.mode = number<std::uint32_t>(word(rest), 8);
    r.size = number<std::uint64_t>(word(rest));
    // The name is the rest of the line, spaces included: "C0644 12 my file" gives "my file".
    r.name = std::string(rest);
    if (r.name.empty()) not_understood();
    return r;
}

std::string scp_file_record(std::uint32_t mode, std::uint64_t size, const std::string& name) {
    if (name.find('\n') != std::string::npos)
        throw AppError::ssh("SCP cannot carry a name with a line feed: " + echoed(name));
    if (name.empty() || name.find('/') != std::string::npos)
        throw AppError::ssh("SCP cannot carry that file name: " + echoed(name));
    char head[32];
    // Only the permission bits go out, as four octal digits: mode 0100644 gives "C0644 ". Even a
    // 20-digit size fits the 32-byte buffer.
    std::snprintf(head, sizeof head, "C%04o %llu ", mode & 07777u, static_cast<unsigned long long>(size));
    return head + name + "\n";
}

}  // namespace k5
