/*
 * Finds and prepares the app data directory and builds the one shared app state in it: the profile
 * registry, local shells, a file watcher and the holder of the active profile. The directory is
 * created private and narrowed before the registry reads it.
 */
#include "app/setup.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "app/profile_services.hpp"
#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "core/os_error.hpp"
#include "core/private_files.hpp"
#include "local/external_files.hpp"

namespace k5 {

namespace fs = std::filesystem;

std::optional<fs::path> resolve_app_data_dir() {
    // XDG_DATA_HOME counts only when it is set, non-empty and absolute. For example, a value of
    // "data" is ignored and HOME/.local/share/<app id> is used instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / kAppId;
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "share" / kAppId;
    return std::nullopt;
}

namespace {
std::shared_ptr<AppState> init_app_state(fs::path dir, EventSink* events) {
    std::shared_ptr<ProfileRegistry> registry;
    try {
        // The registry is built first, so a failure here leaves nothing else made; its AppError
        // becomes a runtime_error carrying the debug text.
        registry = std::make_shared<ProfileRegistry>(dir);
    } catch (const AppError& e) {
        throw std::runtime_error("Failed to init ProfileRegistry: " + e.debug());
    }
    auto state = std::make_shared<AppState>();
    state->app_data_dir = std::move(dir);
    state->profile_registry = std::move(registry);
    state->local_shells = std::make_shared<LocalShells>();
    state->file_watcher = std::make_shared<FileWatcher>();
    // The same watcher serves both the app state and every profile's services.
    state->active_profile = make_active_profile(state->file_watcher, events);
    return state;
}
}  // namespace

std::shared_ptr<AppState> setup_app_state(const std::optional<fs::path>& app_data_dir, EventSink* events) {
    // A missing directory is reported before anything is created.
    if (!app_data_dir)
        throw std::runtime_error(
            "Failed to get app data directory: unknown path: neither XDG_DATA_HOME nor HOME is set");
    try {
        ensure_private_directory(*app_data_dir);
    } catch (const std::system_error& e) {
        throw std::runtime_error("Failed to create app directory: " + os_error_text(e.code().value()));
    }
    narrow_private_tree(*app_data_dir);  // what an earlier version or another umask left open to others
    return init_app_state(*app_data_dir, events);
}

}  // namespace k5
