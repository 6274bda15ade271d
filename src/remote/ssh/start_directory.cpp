#include "remote/ssh/start_directory.hpp"

#include "core/shell_word.hpp"

namespace k5 {

namespace {

bool has_control_character(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

std::optional<std::string> shell_in_directory_command(const std::string& directory) {
    if (directory.empty() || directory == "~" || directory == "~/" || has_control_character(directory))
        return std::nullopt;
    // The tilde must stay outside the quotes for the shell to expand it.
    const std::string target =
        directory.starts_with("~/") ? "~/" + shell_quoted(directory.substr(2)) : shell_quoted(directory);
    return "cd -- " + target + " 2>/dev/null; exec \"$SHELL\" -l";
}

}  // namespace k5
