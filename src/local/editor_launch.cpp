/*
 * Turns an editor type and an optional custom template into an argument vector and starts it
 * without a shell. Named editors get one fallback, to VS Code's flatpak build; custom commands are
 * logged before they run.
 */
#include "local/editor_launch.hpp"

#include <system_error>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "local/editor_detection.hpp"
#include "local/editor_template.hpp"
#include "local/shell_words.hpp"
#include "tools/child_process.hpp"

namespace k5 {

namespace {

// ["a", "b"]: every word quoted with its escapes, so blanks and quotes inside a word stay visible.
std::string word_list_text(const std::vector<std::string>& words) {
    std::string out = "[";
    // Entries are joined with ", " and nothing goes before the first one.
    for (std::size_t i = 0; i < words.size(); ++i) out += (i ? ", " : "") + debug_quote(words[i]);
    return out + "]";
}

// The errno text of a start that failed, or nothing when the program started.
std::optional<std::string> try_start(const std::vector<std::string>& argv) {
    try {
        start_program(argv);
        return std::nullopt;
    } catch (const std::system_error& e) {
        // Only the errno value of the failure is kept, turned into its text.
        return os_error_text(e.code().value());
    }
}

}  // namespace

std::vector<std::string> editor_command(const std::string& editor_type,
                                        const std::optional<std::string>& custom_command, const std::string& path) {
    // A named type ignores any custom command it is given.
    if (auto program = named_editor_program(editor_type)) return {*program, path};
    if (!custom_command) throw PlainError("Custom command not configured");
    auto words = split_shell_words(*custom_command);
    // A split that returns nothing is reported as bad syntax; this is checked before emptiness.
    if (!words) throw PlainError("Invalid custom command syntax");
    if (words->empty()) throw PlainError("Custom command is empty");
    return place_file_in_command(std::move(*words), path);
}

void launch_editor(const std::string& editor_type, const std::optional<std::string>& custom_command,
                   const std::string& path) {
    auto argv = editor_command(editor_type, custom_command, path);
    if (auto program = named_editor_program(editor_type)) {
        auto error = try_start(argv);
        // Only for "code": when the plain start fails, the flatpak build is tried with the same
        // path, and its error, if any, is the one reported.
        if (error && *program == "code") error = try_start({"flatpak", "run", "com.visualstudio.code", path});
        if (error) throw PlainError("Failed to open editor: " + *error + ". Make sure " + *program + " is installed.");
        return;
    }
    // The full argument list is logged before starting, since it comes from user-configured text.
    log_err("[Security] Executing custom command: " + word_list_text(argv));
    if (auto error = try_start(argv)) throw PlainError("Failed to open editor: " + *error);
}

}  // namespace k5
