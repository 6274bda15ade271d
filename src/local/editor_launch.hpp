#pragma once
#include <optional>
#include <string>
#include <vector>

namespace k5 {

// The program and arguments that open `path` in the editor of this type. Named editors ("vscode",
// "vscode-insiders", "sublime", "atom") take the path as their only argument; "custom" splits the
// configured command into shell words (nothing is expanded, no shell runs) and puts the path in place
// of every "{file}" as data only (place_file_in_command). Throws PlainError "Custom command not
// configured", "Invalid custom command syntax", "Custom command is empty" or kUnsafeCustomCommand.
std::vector<std::string> editor_command(const std::string& editor_type,
                                        const std::optional<std::string>& custom_command, const std::string& path);

// Starts the editor on `path` and returns without waiting; the child is reaped in the background.
// "vscode" falls back to the flatpak build. Throws PlainError "Failed to open editor: {}. Make sure {} is
// installed." (named editors) or "Failed to open editor: {}" (custom), besides editor_command()'s texts.
void launch_editor(const std::string& editor_type, const std::optional<std::string>& custom_command,
                   const std::string& path);

}  // namespace k5
