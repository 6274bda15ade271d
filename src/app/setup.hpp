#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/app_state.hpp"
#include "core/app_id.hpp"

namespace k5 {

// $XDG_DATA_HOME/<app id>, else ~/.local/share/<app id>; nullopt when neither can be found.
std::optional<std::filesystem::path> resolve_app_data_dir();

// The set-up step without the window: data directory, registry, state.
// Throws std::runtime_error with the set-up failure text.
std::shared_ptr<AppState> setup_app_state(const std::optional<std::filesystem::path>& app_data_dir);

}  // namespace k5
