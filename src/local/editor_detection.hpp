#pragma once
#include <optional>
#include <string>
#include <vector>

namespace k5 {

// How one desktop editor is found: a probe program that exits 0 when the editor is there, then fixed
// install locations tried in order (their status, following links, is enough; executability is not checked).
struct EditorProbe {
    std::vector<std::string> probe;  // program then arguments, looked up along PATH
    std::vector<std::string> locations;
};

// Whether the editor of this type ("vscode", "vscode-insiders", "sublime", "atom", "custom") is installed.
// "custom" is always installed and starts no process; any other text, case included, never is. Blocks on
// the probe process; keeps no state.
bool detect_editor(const std::string& editor_type);

// The probe, then the locations. A probe that cannot start, fails or is killed defers to the locations.
bool is_installed(const EditorProbe& how);

// The program a named editor type ("vscode", "vscode-insiders", "sublime", "atom") runs as; nothing for
// "custom" and any other text.
std::optional<std::string> named_editor_program(const std::string& editor_type);

}  // namespace k5
