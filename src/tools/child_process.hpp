#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace k5 {

// How a program run to its end went.
struct ProgramResult {
    bool success = false;    // exited with status 0
    bool timed_out = false;  // killed at the time limit
    std::string out;
    std::string err;
};

struct RunOptions {
    // Written to the program's standard input, which then ends; kept small so it fits the pipe. Only viewed:
    // a caller's secret stays where the caller wipes it.
    std::string_view input;
    // NAME=value entries added to (or replacing in) the inherited environment.
    std::vector<std::pair<std::string, std::string>> env;
    // Start the program in a session of its own, away from any controlling terminal.
    bool new_session = false;
    // Past this the program is killed and the result says so; 0: no limit.
    std::chrono::milliseconds time_limit{0};
};

// Runs argv[0] (found through PATH, no shell) and waits for it, capturing both output streams.
// Throws std::system_error carrying the errno when the program cannot be started.
ProgramResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts argv[0] (found through PATH, no shell) without waiting; the child is reaped in the background
// (by one thread owned by the process, which exits without waiting for it).
// Throws std::system_error carrying the errno when the program cannot be started.
void start_program(const std::vector<std::string>& argv);

}  // namespace k5
