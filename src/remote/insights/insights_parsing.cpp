/*
 * Turns the text printed by the remote commands into the insight records. Lines come from
 * text_lines and numbers from parse_decimal_double or parse_unsigned_decimal. Input that cannot be
 * read gives defaults rather than errors; only check_service_request throws. network_bytes_from
 * and network_rates_from share the NetSample parsing of interface counter lines and add up growth
 * with add_growth, which stops at the top of the 64-bit range instead of wrapping.
 */
#include "remote/insights/insights_parsing.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdio>
#include <map>

#include "core/app_error.hpp"
#include "core/unsigned_decimal.hpp"
#include "core/whitespace.hpp"

namespace k5 {

namespace {

// ASCII lower-casing gives the same answers here as full Unicode lower-casing: the only non-ASCII
// characters that lower to ASCII letters are the Kelvin sign ("k") and U+0130 ("i" plus a combining dot,
// which breaks any match that goes on past the "i"), and no name searched for holds a "k" or ends in "i".
bool contains_ignoring_case(std::string_view text, std::string_view lower_needle) {
    // Lower-cases a copy; bytes outside A–Z, including every byte of a multi-byte character, are
    // left as they are.
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find(lower_needle) != std::string::npos;
}

// Text made only of Unicode whitespace counts as blank, just like empty text.
bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// The value of the first line starting with one of `keys`, taken between the first "=" and the next one,
// double quotes stripped from both ends; lines whose value comes out empty are passed over.
std::optional<std::string> first_value(std::string_view text, std::initializer_list<std::string_view> keys) {
    // Lines are taken in text order, not key order: with {"ID=", "NAME="}, whichever of the two
    // lines comes first is used. `NAME="Ubuntu"` gives Ubuntu.
    for (std::string_view line : text_lines(text)) {
        bool keyed = false;
        for (auto key : keys) keyed = keyed || line.starts_with(key);
        if (!keyed) continue;
        // Every key passed in ends in "=", so a keyed line always holds one and find cannot miss.
        std::string_view value = line.substr(line.find('=') + 1);
        // A second "=" ends the value: `ID=a=b` gives "a".
        value = value.substr(0, value.find('='));
        while (!value.empty() && value.front() == '"') value.remove_prefix(1);
        while (!value.empty() && value.back() == '"') value.remove_suffix(1);
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

// Joins words[first..] with single spaces; empty when first is past the end.
std::string join_from(const std::vector<std::string_view>& words, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < words.size(); ++i) {
        if (i > first) out += ' ';
        out += words[i];
    }
    return out;
}

// A code point is accepted when ICU gives it the Alphabetic property or one of the three numeric
// general categories, so non-ASCII letters and digits pass too.
bool is_letter_or_number(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

// "a\r\n\nb" gives "a", "", "b". A final LF adds no empty line after it, and empty text gives no
// lines. A CR is stripped only when an LF follows it.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

std::optional<double> parse_decimal_double(std::string_view text) {
    // from_chars takes no leading "+"; a second sign after it is still refused below.
    if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    // The whole text must be used, so "1.5x" is refused; the general format takes both "1000" and
    // "1e3".
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (text.find('(') != std::string_view::npos) return std::nullopt;  // "nan(...)" is no decimal number
    return value;
}

std::optional<OsType> os_from_os_release(std::string_view text) {
    if (is_blank(text)) return std::nullopt;
    using K = OsType::Kind;
    // The first table entry found anywhere in the text wins. Ubuntu's file also names debian as a
    // parent system, so it must still come out as Ubuntu, which holds because "ubuntu" is checked
    // first.
    static const std::pair<std::string_view, K> names[] = {
        {"ubuntu", K::Ubuntu},  {"debian", K::Debian}, {"fedora", K::Fedora}, {"centos", K::CentOS},
        {"red hat", K::RedHat}, {"rhel", K::RedHat},   {"arch", K::Arch},
    };
    for (const auto& [name, kind] : names)
        if (contains_ignoring_case(text, name)) return OsType{kind, {}};
    // No known name: the ID or NAME value becomes the "other" name; without one, the default
    // OsType is returned.
    if (auto value = first_value(text, {"ID=", "NAME="})) return OsType::other(*value);
    return OsType{};
}

// Blank text returns nullopt so the caller moves on to uname.
std::optional<OsType> os_from_lsb_release(std::string_view text) {
    if (is_blank(text)) return std::nullopt;
    if (contains_ignoring_case(text, "ubuntu")) return OsType{OsType::Kind::Ubuntu, {}};
    if (contains_ignoring_case(text, "debian")) return OsType{OsType::Kind::Debian, {}};
    if (auto value = first_value(text, {"DISTRIB_ID="})) return OsType::other(*value);
    return OsType{};
}

// No blank test here: any text without "linux" gives the default OsType.
OsType os_from_uname(std::string_view text) {
    return contains_ignoring_case(text, "linux") ? OsType::other("Linux") : OsType{};
}

// An unparsable value counts as 0 KiB and gives "0.00 GB".
std::string gibibytes_text(std::string_view kib_output) {
    auto kib = parse_unsigned_decimal(trim_unicode_whitespace(kib_output)).value_or(0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(kib) / 1024.0 / 1024.0);
    return buf;
}

// Output that does not parse gives 0 CPUs.
std::uint32_t cpu_count_from(std::string_view nproc_output) {
    return static_cast<std::uint32_t>(
        parse_unsigned_decimal(trim_unicode_whitespace(nproc_output), UINT32_MAX).value_or(0));
}

std::vector<NetworkInterface> parse_ipv4_interfaces(std::string_view text) {
    std::vector<NetworkInterface> out;
    for (std::string_view line : text_lines(text)) {
        auto words = split_unicode_whitespace(line);
        if (words.size() < 2) continue;
        std::string_view cidr = words[1];
        std::size_t slash = cidr.find('/');
        if (slash == std::string_view::npos || cidr.find('/', slash + 1) != std::string_view::npos) continue;
        out.push_back({std::string(words[0]), std::string(cidr.substr(0, slash)), std::string(cidr)});
    }
    return out;
}

// Anything that does not parse as a decimal gives 0.0.
double cpu_percent_from(std::string_view text) {
    return parse_decimal_double(trim_unicode_whitespace(text)).value_or(0.0);
}

// Expects "used total": "2 8" gives 25.0 percent. Fewer than two words give the default Usage.
Usage usage_from(std::string_view text) {
    auto words = split_unicode_whitespace(text);
    if (words.size() < 2) return {};
    Usage u;
    u.used = parse_unsigned_decimal(words[0]).value_or(0);
    // An unparsable total becomes 1, so the division below never sees zero from bad text; a real
    // "0" total gives 0 percent.
    u.total = parse_unsigned_decimal(words[1]).value_or(1);
    u.percent = u.total == 0 ? 0.0 : static_cast<double>(u.used) / static_cast<double>(u.total) * 100.0;
    return u;
}

// Only the first number of /proc/uptime, the seconds up, is read. 90061.5 seconds is 1501 minutes,
// which gives "1 day, 1 hour, 1 minute".
std::optional<std::string> uptime_text(std::string_view proc_uptime) {
    auto words = split_unicode_whitespace(proc_uptime);
    if (words.empty()) return std::nullopt;
    auto seconds = parse_decimal_double(words[0]);
    // Refuses negative values and NaN (which fails >= 0), and anything over 1e12, which keeps the
    // conversion to whole minutes in range.
    if (!seconds || !(*seconds >= 0) || *seconds > 1e12) return std::nullopt;
    auto total_minutes = static_cast<std::uint64_t>(*seconds / 60);
    const std::pair<std::uint64_t, const char*> units[] = {
        {total_minutes / (24 * 60), "day"}, {total_minutes / 60 % 24, "hour"}, {total_minutes % 60, "minute"}};
    std::string out;
    for (const auto& [count, unit] : units) {
        // Units that are zero are left out: 3600 seconds gives "1 hour", and anything under 60
        // seconds gives "less than a minute".
        if (count == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
    }
    return out.empty() ? "less than a minute" : out;
}

namespace {

struct NetSample {
    double uptime = 0;
    // Keyed by interface name, so a repeated name keeps only its last line.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>, std::less<>> counters;  // received, sent
};

// "  eth0: 5834442252  287122 0 ..." (the first number may touch the colon): received bytes are the first
// number after the name, sent bytes the ninth.
void add_interface_line(std::string_view line, NetSample& sample) {
    // Callers pass only lines that hold a colon. The name is what comes before the first colon, so
    // "eth0:123" still splits.
    std::size_t colon = line.find(':');
    std::string name(trim_unicode_whitespace(line.substr(0, colon)));
    auto fields = split_unicode_whitespace(line.substr(colon + 1));
    if (name.empty() || fields.size() < 9) return;
    auto received = parse_unsigned_decimal(fields[0]);
    auto sent = parse_unsigned_decimal(fields[8]);
    if (received && sent) sample.counters[name] = {*received, *sent};
}

// Adds how far a counter grew (nothing when it went back), held at the top of the range.
void add_growth(std::uint64_t& total, std::uint64_t before, std::uint64_t after) {
    // A counter that went back, after a reset or a wrap, adds nothing rather than a huge
    // difference.
    if (after < before) return;
    std::uint64_t growth = after - before;
    // Saturates: if adding growth would pass UINT64_MAX, the total stays at UINT64_MAX.
    total = growth > UINT64_MAX - total ? UINT64_MAX : total + growth;
}

}  // namespace

// Adds the counters of every interface listed, each one counted from zero.
NetworkBytes network_bytes_from(std::string_view proc_net_dev) {
    NetSample sample;
    for (std::string_view line : text_lines(proc_net_dev))
        if (line.find(':') != std::string_view::npos) add_interface_line(line, sample);
    NetworkBytes total;
    for (const auto& [name, counters] : sample.counters) {
        add_growth(total.received, 0, counters.first);
        add_growth(total.sent, 0, counters.second);
    }
    return total;
}

NetworkRates network_rates_from(std::string_view two_samples) {
    std::vector<NetSample> samples;
    // A line with a colon belongs to the current sample and is dropped before the first uptime
    // line. A line of exactly two decimals, the uptime line, starts a new sample.
    for (std::string_view line : text_lines(two_samples)) {
        if (line.find(':') != std::string_view::npos) {
            if (!samples.empty()) add_interface_line(line, samples.back());
            continue;
        }
        auto words = split_unicode_whitespace(line);
        if (words.size() != 2) continue;
        if (auto up = parse_decimal_double(words[0]); up && parse_decimal_double(words[1]))
            samples.push_back({*up, {}});
    }
    // Anything but exactly two samples, or an uptime that did not grow, gives zero rates.
    if (samples.size() != 2 || !(samples[1].uptime > samples[0].uptime)) return {};
    double seconds = samples[1].uptime - samples[0].uptime;
    std::uint64_t received = 0, sent = 0;
    // Interfaces that appear only in the later sample are skipped, since they have no earlier
    // reading.
    for (const auto& [name, later] : samples[1].counters) {
        auto earlier = samples[0].counters.find(name);
        if (earlier == samples[0].counters.end()) continue;
        add_growth(received, earlier->second.first, later.first);
        add_growth(sent, earlier->second.second, later.second);
    }
    // A host's counters are not trusted to fit: a rate past the 64-bit range is held at its top.
    auto per_second = [seconds](std::uint64_t bytes) {
        double rate = static_cast<double>(bytes) / seconds;
        // 3000 bytes over 2.0 seconds gives 1500. Rates at or above the constant are set to
        // UINT64_MAX instead of being cast out of range.
        return rate >= 18446744073709549568.0 ? UINT64_MAX : static_cast<std::uint64_t>(rate);
    };
    return {per_second(received), per_second(sent)};
}

std::vector<Service> parse_services(std::string_view text) {
    std::vector<Service> out;
    auto lines = text_lines(text);
    // Starts at 1 to skip the column header. Each line needs five words: the first four fields,
    // then the rest joined as the description.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto w = split_unicode_whitespace(lines[i]);
        if (w.size() < 5) continue;
        out.push_back({std::string(w[0]), std::string(w[1]), std::string(w[2]), std::string(w[3]), join_from(w, 4)});
    }
    return out;
}

std::vector<NetworkConnection> parse_connections(std::string_view text) {
    std::vector<NetworkConnection> out;
    for (std::string_view line : text_lines(text)) {
        auto w = split_unicode_whitespace(line);
        if (w.size() < 5) continue;
        // The fields come from the first, fifth, sixth, second and seventh-onward words. The sixth
        // and the rest are "N/A" when the line is too short, and lines of fewer than five words
        // are skipped.
        out.push_back({std::string(w[0]), std::string(w[4]), w.size() >= 6 ? std::string(w[5]) : "N/A",
                       std::string(w[1]), w.size() >= 7 ? join_from(w, 6) : "N/A"});
    }
    return out;
}

void check_service_request(std::string_view action, std::string_view name) {
    // The name reaches a shell and then systemctl: no shell syntax, and nothing systemctl could take for
    // an option.
    bool ok = !name.empty() && name.front() != '-';
    for (std::int32_t i = 0, n = static_cast<std::int32_t>(name.size()); ok && i < n;) {
        UChar32 c;
        // U8_NEXT sets c to a negative value for ill-formed UTF-8, and the c >= 0 test then
        // refuses the name.
        U8_NEXT(name.data(), i, n, c);
        // "nginx.service" and "getty@tty1" pass. "a;b", "a b" and "$x" fail, since only - _ . @
        // and letters or numbers are allowed.
        ok = c == '-' || c == '_' || c == '.' || c == '@' || (c >= 0 && is_letter_or_number(c));
    }
    if (!ok) throw AppError::invalid_input("Invalid service name");
    // The action must match one of these exactly, case included. The name is checked first, so a
    // bad name is reported even when the action is bad too.
    static const std::string_view actions[] = {"start", "stop", "restart", "reload", "enable", "disable"};
    for (auto a : actions)
        if (a == action) return;
    throw AppError::invalid_input("Invalid service action");
}

}  // namespace k5
