#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/app_state.hpp"
#include "core/app_id.hpp"
#include "core/event_sink.hpp"

namespace k5 {

// $XDG_DATA_HOME/<app id>, else ~/.local/share/<app id>; nullopt when neither can be found.
std::optional<std::filesystem::path> resolve_app_data_dir();

// The set-up step without the window: data directory, registry, state.
// Throws std::runtime_error with the set-up failure text. `events` (living as long as the process; none:
// what a profile does on its own, its scheduled runs, tells nobody) hears what a profile's services do
// without a command.
std::shared_ptr<AppState> setup_app_state(const std::optional<std::filesystem::path>& app_data_dir,
                                          EventSink* events = nullptr);

}  // namespace k5
