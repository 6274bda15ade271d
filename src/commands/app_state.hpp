#pragma once
#include <filesystem>
#include <memory>

#include "local/file_watcher.hpp"
#include "local/local_shells.hpp"
#include "profile/active_profile.hpp"
#include "profile/profile_registry.hpp"

namespace k5 {

// The one shared state every command receives; built once at set-up, never replaced.
struct AppState {
    std::filesystem::path app_data_dir;
    std::shared_ptr<ProfileRegistry> profile_registry;
    std::shared_ptr<ActiveProfile> active_profile;
    std::shared_ptr<LocalShells> local_shells;
    std::shared_ptr<FileWatcher> file_watcher;
};

}  // namespace k5
