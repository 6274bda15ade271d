#include "local/editor_detection.hpp"

#include <sys/stat.h>

#include <system_error>

#include "tools/child_process.hpp"

namespace k5 {

bool is_installed(const EditorProbe& how) {
    try {
        if (run_program(how.probe).success) return true;
    } catch (const std::system_error&) {
        // not startable: the locations decide
    }
    struct stat st {};
    for (const auto& location : how.locations)
        if (::stat(location.c_str(), &st) == 0) return true;
    return false;
}

bool is_vscode_installed() {
    return is_installed(
        {{"sh", "-c", "command -v code"},
         {"/usr/bin/code", "/usr/local/bin/code", "/snap/bin/code",
          "/var/lib/flatpak/app/com.visualstudio.code/current/active/export/bin/com.visualstudio.code"}});
}

bool is_vscode_insiders_installed() {
    return is_installed({{"which", "code-insiders"},
                         {"/usr/bin/code-insiders", "/usr/local/bin/code-insiders", "/snap/bin/code-insiders"}});
}

bool is_sublime_installed() {
    return is_installed({{"which", "subl"}, {"/usr/bin/subl", "/usr/local/bin/subl", "/snap/bin/subl"}});
}

bool is_atom_installed() {
    return is_installed({{"which", "atom"}, {"/usr/bin/atom", "/usr/local/bin/atom", "/snap/bin/atom"}});
}

bool detect_editor(const std::string& editor_type) {
    if (editor_type == "vscode") return is_vscode_installed();
    if (editor_type == "vscode-insiders") return is_vscode_insiders_installed();
    if (editor_type == "sublime") return is_sublime_installed();
    if (editor_type == "atom") return is_atom_installed();
    return editor_type == "custom";
}

}  // namespace k5
