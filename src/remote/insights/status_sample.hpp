#pragma once
// A host's live figures for the status strip under a terminal: one short command line per refresh, run on
// the terminal's own connection. Counters that only grow (processor ticks, interface bytes) are sent as
// they are; the page turns two samples into a processor share and rates, timed by the host's uptime.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "remote/insights/insights_records.hpp"

namespace k5 {

struct StatusSample {
    double uptime_seconds = 0;
    double load[3] = {0, 0, 0};  // over 1, 5 and 15 minutes
    std::uint64_t cpu_busy_ticks = 0;
    std::uint64_t cpu_total_ticks = 0;
    Usage memory;  // used is the total less what is available
    Usage disk;    // of "/": its total is used plus available, so the percentage is df's own
    std::uint64_t network_received = 0;
    std::uint64_t network_sent = 0;
};

// The one command line: each part after a marker line of its own ("@cpu"), its errors in its place, so a
// missing file names itself.
extern const std::string kStatusSampleCommand;

// The sample from the command's output. Throws AppError SSH "Status unavailable: {reason}": the host did
// not run the command (a forced command, a restricted shell; with its first line), or a part could not be
// read (no /proc: not Linux; with that part's first line).
StatusSample status_sample_from(std::string_view output);

Json to_json(const StatusSample& sample);

}  // namespace k5
