#include "app/command_line.hpp"

#include <string_view>

#include "core/app_id.hpp"
#include "shell/single_instance.hpp"

namespace k5 {

// Help and version stop the scan at once and return a fresh CommandLine, so they win over any
// earlier option or target. An unknown option only marks Refuse and the scan goes on, so a later
// --help still wins, and the last unknown option names the message. When several launch addresses
// appear, the last one is kept.
CommandLine parse_command_line(std::span<char* const> args) {
    CommandLine line;
    bool options_ended = false;
    for (const char* raw : args) {
        const std::string_view arg(raw);
        // A lone '-' is not an option, and after '--' nothing is, so those words fall through to
        // the launch-address check.
        if (!options_ended && arg.starts_with('-') && arg.size() > 1) {
            if (arg == "--help" || arg == "-h") return {CommandLine::Action::Help};
            if (arg == "--version" || arg == "-V") return {CommandLine::Action::Version};
            if (arg == "--automation") {
                line.automation = true;
            } else if (arg == "--") {
                options_ended = true;
            } else {
                line.action = CommandLine::Action::Refuse;
                line.refusal = "k5-workspace: unknown option '" + std::string(arg) +
                               "'\nTry 'k5-workspace --help' for more information.\n";
            }
            continue;
        }
        // The desktop hands ssh:// links to us (the entry's URL scheme); the page checks the rest of it.
        if (shell::is_launch_address(arg)) line.launch_target = std::string(arg);
    }
    return line;
}

// The options listed here match the ones parse_command_line accepts.
std::string help_text() {
    return "Usage: k5-workspace [OPTION...] [ssh://[USER@]HOST[:PORT]]\n"
           "A desktop workspace for remote machines: SSH terminals, file transfers, port forwards,\n"
           "remote insights, local shells and an encrypted vault, in one window.\n"
           "\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "      --automation  let WebKitWebDriver drive the window (for tests)\n"
           "\n"
           "An ssh:// address opens a terminal on that host; when the app already runs on the same\n"
           "data, its window takes the address and this start ends.\n"
           "\n"
           "Environment:\n"
           "  XDG_DATA_HOME       the data lives in $XDG_DATA_HOME/dev.k5.workspace\n"
           "                      (default ~/.local/share/dev.k5.workspace)\n"
           "  K5_DMABUF_RENDERER  on or off: WebKit's DMA-BUF renderer, whatever the machine suggests\n";
}

std::string version_text() { return std::string("k5-workspace ") + app_version() + "\n"; }

}  // namespace k5
