#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "remote/ssh/connection.hpp"

namespace k5 {

struct RemoteCommandLimits {
    std::chrono::milliseconds time{30'000};  // from sending the request to the end of the output
    std::size_t output_bytes = 64u << 20;
};

struct RemoteCommandOutput {
    std::string bytes;               // standard output and standard error, merged in arrival order
    std::optional<int> exit_status;  // when the host reported one
};

// Runs one command line on a new exec channel of `connection` and gathers its output until the channel
// ends (or, unless `wait_for_exit`, until its end of file). The channel is dropped on return, closing it;
// nothing else is written to it. Throws AppError SSH: "Failed to open channel: {}", "Failed to execute
// command: {}" (request refused or undeliverable, no end within the time limit, too much output).
RemoteCommandOutput run_remote_command(SshConnection& connection, const std::string& line,
                                       const RemoteCommandLimits& limits, bool wait_for_exit);

}  // namespace k5
