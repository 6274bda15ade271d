#pragma once
// The program's command line: what a start is asked to do, before any window or bus is touched.
// `k5-workspace [--automation] [ssh://[user@]host[:port]]`, plus --help and --version.

#include <optional>
#include <span>
#include <string>

namespace k5 {

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    bool automation = false;                   // WebKitWebDriver may drive the window (tests only)
    std::optional<std::string> launch_target;  // an ssh:// address to open a terminal on
    std::string refusal;                       // Refuse: what was wrong, for standard error
};

inline constexpr int kUsageStatus = 2;

// Reads the arguments after the program's name. The first of --help or --version wins over the rest;
// an unknown option is refused; anything else that is not an ssh:// address is left alone, as the
// desktop may hand over other text.
CommandLine parse_command_line(std::span<char* const> args);

std::string help_text();
std::string version_text();

}  // namespace k5
