/*
 * Checks whether a desktop editor is installed. A named editor type maps to its program. That
 * program's probe runs first, then fixed install paths are checked with stat. "custom" needs no
 * check.
 */
#include "local/editor_detection.hpp"

#include <sys/stat.h>

#include <system_error>

#include "tools/child_process.hpp"

namespace k5 {

bool is_installed(const EditorProbe& how) {
    try {
        // Exit status 0 settles it; a non-zero exit still falls through to the locations.
        if (run_program(how.probe).success) return true;
    } catch (const std::system_error&) {
        // not startable: the locations decide
    }
    struct stat st {};
    for (const auto& location : how.locations)
        if (::stat(location.c_str(), &st) == 0) return true;
    return false;
}

std::optional<std::string> named_editor_program(const std::string& editor_type) {
    if (editor_type == "vscode") return "code";
    if (editor_type == "vscode-insiders") return "code-insiders";
    if (editor_type == "sublime") return "subl";
    if (editor_type == "atom") return "atom";
    return std::nullopt;
}

bool detect_editor(const std::string& editor_type) {
    auto program = named_editor_program(editor_type);
    if (!program) return editor_type == "custom";
    // VS Code is looked up with the shell's command -v, and its snap and flatpak export paths are
    // also tried.
    if (*program == "code")  // also its flatpak build
        return is_installed(
            {{"sh", "-c", "command -v code"},
             {"/usr/bin/code", "/usr/local/bin/code", "/snap/bin/code",
              "/var/lib/flatpak/app/com.visualstudio.code/current/active/export/bin/com.visualstudio.code"}});
    // E.g. "sublime" runs which subl, then checks /usr/bin/subl, /usr/local/bin/subl and
    // /snap/bin/subl in that order.
    return is_installed(
        {{"which", *program}, {"/usr/bin/" + *program, "/usr/local/bin/" + *program, "/snap/bin/" + *program}});
}

}  // namespace k5
