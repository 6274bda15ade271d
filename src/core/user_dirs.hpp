#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace k5 {

// The user's home: $HOME, else the password database's entry; empty when neither gives one.
std::filesystem::path home_dir();

// A desktop user directory ("DOWNLOAD", "DOCUMENTS", "DESKTOP", ...) as the user's
// "user-dirs.dirs" ($XDG_CONFIG_HOME, else ~/.config) defines it; none when it is not defined.
// Read anew on every call, so a changed file or environment is seen at once.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view name);

}  // namespace k5
