#pragma once
// Turning what a host printed into insight records. Pure functions over UTF-8 text; "words" are split at
// runs of Unicode white space and "trimmed" drops Unicode white space at both ends.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/insights/insights_records.hpp"

namespace k5 {

// Lines of `text`: a line feed ends a line and a carriage return just before it is dropped; text after the
// last line feed is one more line.
std::vector<std::string_view> text_lines(std::string_view text);

// A decimal floating-point number ("12", "-0.5", "1e3", "+7.25", "inf"); nullopt for anything else.
std::optional<double> parse_decimal_double(std::string_view text);

// The answer from /etc/os-release text; nullopt when it is blank (the next probe decides).
std::optional<OsType> os_from_os_release(std::string_view text);
// The answer from /etc/lsb-release text; nullopt when it is blank.
std::optional<OsType> os_from_lsb_release(std::string_view text);
// The answer from "uname -a".
OsType os_from_uname(std::string_view text);

// Kibibytes as gibibytes with two decimals: "7.63 GB".
std::string gibibytes_text(std::string_view kib_output);
std::uint32_t cpu_count_from(std::string_view nproc_output);
// "<interface> <address>/<prefix>" lines; others are skipped.
std::vector<NetworkInterface> parse_ipv4_interfaces(std::string_view text);

// Processor use from the host's "100 - idle" figure; 0 when it is not one number.
double cpu_percent_from(std::string_view text);
// "<used> <total>" in bytes.
Usage usage_from(std::string_view text);

// How long the host has been up, from /proc/uptime ("350735.47 234388.90"): "4 days, 1 hour, 25 minutes",
// units that are 0 left out, "less than a minute" below one; nullopt when the first word is no number.
std::optional<std::string> uptime_text(std::string_view proc_uptime);

// Bytes per second received and sent over all interfaces, from two samples of "cat /proc/uptime
// /proc/net/dev" one after the other: each sample starts at its uptime line, the interval is the difference
// of the two uptimes. An interface in one sample only, or whose counters went back (reset), counts 0; no
// second sample or no time between them gives 0 both ways.
struct NetworkRates {
    std::uint64_t in = 0;
    std::uint64_t out = 0;
};
NetworkRates network_rates_from(std::string_view two_samples);

// Bytes received and sent so far over all interfaces, from one "cat /proc/net/dev" (held at the top of the
// range); lines that are no interface's counters are skipped.
struct NetworkBytes {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};
NetworkBytes network_bytes_from(std::string_view proc_net_dev);

// The systemctl unit listing: the first line is the heading; lines of fewer than five words are skipped.
std::vector<Service> parse_services(std::string_view text);
// ss lines; lines of fewer than five words are skipped.
std::vector<NetworkConnection> parse_connections(std::string_view text);

// Throws AppError InvalidInput "Invalid service name" for a name that is empty, starts with "-" or holds
// anything but letters, digits, "-", "_", "." and "@"; then "Invalid service action" for an action that is
// not one of start, stop, restart, reload, enable, disable.
void check_service_request(std::string_view action, std::string_view name);

}  // namespace k5
