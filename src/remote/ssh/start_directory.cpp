#include "remote/ssh/start_directory.hpp"

namespace k5 {

namespace {

// One word for any POSIX shell: inside single quotes nothing is special but the quote itself.
std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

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
        directory.starts_with("~/") ? "~/" + single_quoted(directory.substr(2)) : single_quoted(directory);
    return "cd -- " + target + " 2>/dev/null; exec \"$SHELL\" -l";
}

}  // namespace k5
