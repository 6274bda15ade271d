/*
 * Reads the output of the single status command line into a StatusSample. The output is first
 * split into sections at "@name" marker lines. Each section is then handed to its reader from a
 * fixed table, in the order of the command. Every reader writes straight into the one sample and
 * reports whether its part made sense. The first part that fails throws and quotes the host's
 * first line of that part, so a sample is returned only when all six parts have parsed.
 */
#include "remote/insights/status_sample.hpp"

#include <map>
#include <optional>
#include <vector>

#include "core/app_error.hpp"
#include "core/unsigned_decimal.hpp"
#include "core/whitespace.hpp"
#include "remote/insights/insights_parsing.hpp"

namespace k5 {

// Each probe echoes its marker first and sends its errors into standard output (2>&1). A failing
// file's message therefore lands in that file's own section.
const std::string kStatusSampleCommand =
    "echo @uptime; cat /proc/uptime 2>&1; echo @load; cat /proc/loadavg 2>&1; echo @cpu; head -n 1 /proc/stat 2>&1; "
    "echo @memory; grep -E '^(MemTotal|MemFree|MemAvailable):' /proc/meminfo 2>&1; echo @disk; df -Pk / 2>&1; "
    "echo @network; cat /proc/net/dev 2>&1";

namespace {

// The most bytes of host text quoted in a reason before it is cut.
constexpr std::size_t kReasonBytes = 160;

using Lines = std::vector<std::string_view>;
using Sections = std::map<std::string, Lines, std::less<>>;

// The output's lines under each marker; lines before the first marker under "".
Sections sections_of(std::string_view output) {
    // The std::less<> comparator lets the map be searched with a string_view or a literal without
    // building a std::string.
    Sections sections;
    std::string current;
    for (std::string_view line : text_lines(output)) {
        // A marker is "@" followed by at least one character and no space; a bare "@" or "@ x"
        // stays an ordinary line.
        if (line.size() > 1 && line.front() == '@' && line.find(' ') == std::string_view::npos) {
            current = std::string(line.substr(1));
            // The entry is created even if no lines follow. This lets status_sample_from tell a
            // marker printed with empty output apart from a marker never printed.
            sections[current];
            continue;
        }
        // Blank lines are dropped, so a part's "first line" is its first non-blank one.
        if (!trim_unicode_whitespace(line).empty()) sections[current].push_back(line);
    }
    return sections;
}

// The host's own words, short and on one line, for the reason: control characters dropped, cut on a
// character boundary.
std::string quoted_line(const Lines& lines) {
    if (lines.empty()) return "";
    std::string out;
    // Bytes below 0x20 and 0x7f are removed. Bytes of 0x80 and above stay, so multi-byte UTF-8
    // characters survive intact.
    for (char c : trim_unicode_whitespace(lines.front()))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    if (out.size() > kReasonBytes) {
        std::size_t cut = kReasonBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out = out.substr(0, cut) + "…";
    }
    return out.empty() ? "" : ": " + out;
}

[[noreturn]] void unavailable(const std::string& reason, const Lines& lines) {
    throw AppError::ssh("Status unavailable: " + reason + quoted_line(lines));
}

// The words of a part's first line.
Lines words_of(const Lines& lines) { return lines.empty() ? Lines{} : split_unicode_whitespace(lines.front()); }

std::optional<double> number(std::string_view word) {
    auto value = parse_decimal_double(word);
    // Refuses negative values and anything from 1e15 up; "inf" parses but fails the bound, and NaN
    // fails both comparisons.
    return value && *value >= 0 && *value < 1e15 ? value : std::nullopt;
}

bool read_uptime(const Lines& lines, StatusSample& s) {
    auto w = words_of(lines);
    // Uses only the first word, the seconds since boot; the second figure in /proc/uptime is not
    // read.
    auto uptime = w.empty() ? std::nullopt : number(w[0]);
    if (uptime) s.uptime_seconds = *uptime;
    return uptime.has_value();
}

bool read_load(const Lines& lines, StatusSample& s) {
    auto w = words_of(lines);
    if (w.size() < 3) return false;
    for (int i = 0; i < 3; ++i) {
        auto value = number(w[i]);
        if (!value) return false;
        s.load[i] = *value;
    }
    return true;
}

// "cpu  user nice system idle iowait irq softirq steal guest guest_nice": guest time is already in user
// time, so the total is the first eight; waiting for the disk counts as idle.
bool read_cpu(const Lines& lines, StatusSample& s) {
    auto w = words_of(lines);
    // Requires the aggregate "cpu" line and at least four counters after it.
    if (w.size() < 5 || w[0] != "cpu") return false;
    std::uint64_t total = 0, idle = 0;
    // Stops after the eighth counter and accepts fewer. For example, "cpu 10 0 5 80 5" gives total
    // 100, idle 85 (idle plus iowait) and busy 15.
    for (std::size_t i = 1; i < w.size() && i <= 8; ++i) {
        // Each counter is capped at UINT64_MAX / 16, so adding up to eight of them cannot
        // overflow.
        auto ticks = parse_unsigned_decimal(w[i], UINT64_MAX / 16);
        if (!ticks) return false;
        total += *ticks;
        if (i == 4 || i == 5) idle += *ticks;
    }
    s.cpu_total_ticks = total;
    s.cpu_busy_ticks = total - idle;
    return total > 0;
}

bool read_memory(const Lines& lines, StatusSample& s) {
    std::map<std::string_view, std::uint64_t> kib;
    for (auto line : lines) {
        auto w = split_unicode_whitespace(line);
        // Only "Key: value" lines count; the "kB" unit is a third word and is ignored. The cap of
        // UINT64_MAX >> 10 keeps the later << 10 in range.
        if (w.size() >= 2 && w[0].ends_with(':'))
            if (auto v = parse_unsigned_decimal(w[1], UINT64_MAX >> 10)) kib[w[0]] = *v;
    }
    auto total = kib.find("MemTotal:");
    // Falls back to MemFree when the kernel prints no MemAvailable.
    auto available = kib.contains("MemAvailable:") ? kib.find("MemAvailable:") : kib.find("MemFree:");
    if (total == kib.end() || available == kib.end() || total->second == 0) return false;
    // Clamped so that an available figure above the total cannot make used wrap below zero.
    std::uint64_t free = std::min(available->second, total->second);
    // KiB become bytes. For example, MemTotal 8000000 and MemAvailable 2000000 give 6000000 KiB
    // used, which is 6144000000 bytes and 75%.
    s.memory = {(total->second - free) << 10, total->second << 10,
                static_cast<double>(total->second - free) / static_cast<double>(total->second) * 100.0};
    return true;
}

// df's line, read from its end, so a device name with spaces does not shift the numbers:
// "<device> <blocks> <used> <available> <capacity>% /".
bool read_disk(const Lines& lines, StatusSample& s) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        auto w = split_unicode_whitespace(*line);
        // Skips the heading and any line whose last word is not the mount point "/"; the first
        // match from the end wins.
        if (w.size() < 6 || w.back() != "/") continue;
        // Used is fourth from the end and available third from the end. The cap of UINT64_MAX >>
        // 11 keeps their sum, shifted << 10, in range.
        auto used = parse_unsigned_decimal(w[w.size() - 4], UINT64_MAX >> 11);
        auto available = parse_unsigned_decimal(w[w.size() - 3], UINT64_MAX >> 11);
        if (!used || !available || *used + *available == 0) return false;
        std::uint64_t total = *used + *available;
        // Total is used plus available, not the blocks column; for example, used 30 and available
        // 70 give 30%.
        s.disk = {*used << 10, total << 10, static_cast<double>(*used) / static_cast<double>(total) * 100.0};
        return true;
    }
    return false;
}

bool read_network(const Lines& lines, StatusSample& s) {
    std::string text;
    // Rejoins the section's lines because network_bytes_from takes one text.
    for (auto line : lines) (text += line) += '\n';
    // Without the heading's "|", the section is treated as an error message rather than counters.
    if (text.find('|') == std::string::npos) return false;  // /proc/net/dev's heading
    auto bytes = network_bytes_from(text);
    s.network_received = bytes.received;
    s.network_sent = bytes.sent;
    return true;
}

struct Part {
    const char* marker;
    const char* what;
    bool (*read)(const Lines&, StatusSample&);
};

// Follows the order of the command; the first part that fails stops the reading.
const Part kParts[] = {
    {"uptime", "the uptime", read_uptime},      {"load", "the load", read_load},
    {"cpu", "the processor figures", read_cpu}, {"memory", "the memory figures", read_memory},
    {"disk", "the disk use of /", read_disk},   {"network", "the network counters", read_network},
};

}  // namespace

StatusSample status_sample_from(std::string_view output) {
    Sections sections = sections_of(output);
    // A missing uptime marker means the command line never ran as written. The lines printed
    // before any marker are what the host said instead.
    if (!sections.contains("uptime")) unavailable("the host did not run the status command", sections[""]);
    StatusSample s;
    for (const auto& part : kParts)
        if (!part.read(sections[part.marker], s))
            unavailable(std::string(part.what) + " could not be read", sections[part.marker]);
    return s;
}

Json to_json(const StatusSample& s) {
    return {{"uptime_seconds", s.uptime_seconds},
            {"load_1", s.load[0]},
            {"load_5", s.load[1]},
            {"load_15", s.load[2]},
            {"cpu_busy_ticks", s.cpu_busy_ticks},
            {"cpu_total_ticks", s.cpu_total_ticks},
            {"memory_used", s.memory.used},
            {"memory_total", s.memory.total},
            {"memory_percent", s.memory.percent},
            {"disk_used", s.disk.used},
            {"disk_total", s.disk.total},
            {"disk_percent", s.disk.percent},
            {"network_received", s.network_received},
            {"network_sent", s.network_sent}};
}

}  // namespace k5
