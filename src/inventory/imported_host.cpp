/*
 * Shared helpers for the session readers: port and folder parsing, line trimming, turning a file's
 * bytes into UTF-8 (through ICU for UTF-16 and Windows-1252), and keep_host, the common last check
 * a reader passes its hosts through. keep_host and leave_out_proxied write the warnings that tell
 * what was left out.
 */
#include "inventory/imported_host.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>

#include "core/utf8.hpp"

namespace k5 {

std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    // from_chars takes no sign, space or trailing text, so "+22", " 22" and "22x" all give none,
    // and a value too big for unsigned fails with an error code; 0 and anything above 65535 are
    // refused after.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::vector<std::string> split_folder_path(std::string_view path, std::string_view separators) {
    std::vector<std::string> out;
    while (!path.empty()) {
        // Example: "Work//Prod /" split at "/" gives "Work" and "Prod"; empty and blank parts are
        // dropped, and a path of only separators gives an empty list.
        std::size_t cut = path.find_first_of(separators);
        std::string_view part = trimmed(path.substr(0, cut));
        if (!part.empty()) out.emplace_back(part);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return out;
}

namespace {

std::string utf16_to_utf8(std::string_view bytes, bool little) {
    std::u16string units;
    // Two bytes make one UTF-16 unit and an odd last byte is dropped; little-endian, the bytes 41
    // 00 give the unit 0041.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(little ? second << 8 | first : first << 8 | second);
    }
    std::string out;
    icu::UnicodeString(units.data(), static_cast<std::int32_t>(units.size())).toUTF8String(out);
    return out;
}

}  // namespace

// Only a trailing carriage return is removed, which strips the CR of CRLF line ends; a leading one
// stays.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
}

std::vector<std::string_view> trimmed_lines(std::string_view text) {
    // The lines are views into text, which must outlive them. A final line break adds no empty
    // last line, but empty lines inside stay as empty views.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        out.push_back(trimmed(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out;
}

std::string utf8_or_windows_1252(std::string_view bytes) {
    // Valid UTF-8 is kept as it is; anything else goes through ICU's windows-1252 converter, one
    // byte per character.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    icu::UnicodeString(bytes.data(), static_cast<std::int32_t>(bytes.size()), "windows-1252").toUTF8String(out);
    return out;
}

std::string text_as_utf8(std::string_view bytes) {
    // A UTF-16 byte order mark decides the byte order and is dropped: FF FE is little-endian, FE
    // FF big-endian.
    if (bytes.starts_with("\xFF\xFE")) return utf16_to_utf8(bytes.substr(2), true);
    if (bytes.starts_with("\xFE\xFF")) return utf16_to_utf8(bytes.substr(2), false);
    // The UTF-8 mark is dropped before the validity check, so only the rest is judged.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return utf8_or_windows_1252(bytes);
}

namespace {

// No tool's session has a name, host, user or folder this long; the preview sends none to the page.
constexpr std::size_t kLongestField = 1024;

bool too_long(const ImportedHost& h) {
    auto over = [](const std::string& s) { return s.size() > kLongestField; };
    // The key file is measured only when set; the password is not measured.
    return over(h.name) || over(h.host) || over(h.user) || (h.key_file && over(*h.key_file)) ||
           std::any_of(h.folder.begin(), h.folder.end(), over);
}

}  // namespace

bool keep_host(ImportedHosts& out, ImportedHost host) {
    if (too_long(host)) {
        // The warning quotes only the first 64 bytes of the name, run through utf8_lossy, so an
        // oversized name does not make an oversized warning.
        out.warnings.push_back("\"" + utf8_lossy(host.name.substr(0, 64)) + "\" has a field longer than " +
                               std::to_string(kLongestField) + " bytes and is left out");
        return false;
    }
    // Brackets are removed only when something is inside them, "[fd00::1]" giving "fd00::1"; this
    // runs before the empty-host check and before a missing name falls back to the host, so that
    // name has no brackets.
    if (host.host.size() > 2 && host.host.front() == '[' && host.host.back() == ']')
        host.host = host.host.substr(1, host.host.size() - 2);
    if (host.host.empty()) {
        out.warnings.push_back("\"" + host.name + "\" names no host and is left out");
        return false;
    }
    if (host.name.empty()) host.name = host.host;
    out.hosts.push_back(std::move(host));
    return true;
}

// Example: name "db", how "through the SOCKS 5 proxy gw:1080" and "kept" make: "db" connects
// through the SOCKS 5 proxy gw:1080, which is not kept for an imported server; it is left out.
void leave_out_proxied(ImportedHosts& out, const std::string& name, const std::string& how, const char* kept_or_run) {
    out.warnings.push_back("\"" + name + "\" connects " + how + ", which is not " + kept_or_run +
                           " for an imported server; it is left out");
}

}  // namespace k5
