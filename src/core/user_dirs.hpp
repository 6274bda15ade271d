#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace k5 {

// A desktop user directory ("DOWNLOAD", "DOCUMENTS", "DESKTOP", ...) as the user's
// "user-dirs.dirs" ($XDG_CONFIG_HOME, else $HOME/.config) defines it; none when it is not defined.
// Read anew on every call, so a changed file or environment is seen at once.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view name);

}  // namespace k5
