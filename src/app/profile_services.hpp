#pragma once
#include <filesystem>
#include <memory>

#include "core/event_sink.hpp"
#include "profile/active_profile.hpp"

namespace k5 {

class FileWatcher;

// The services of a profile being opened: servers, folders, the external editor, SSH, insights and
// port forwards, with the "external_editor_temp" directory every profile shares (made when missing; an
// existing entry of that name is taken as it is). Throws AppError Authentication around the IO text when
// it cannot be made. `file_watcher` (may be null) is the app's one watcher, whose watches of this
// profile's external files end with it.
std::shared_ptr<ProfileServices> build_profile_services(const ActiveProfileData& profile,
                                                        const std::filesystem::path& app_data_dir,
                                                        const std::shared_ptr<FileWatcher>& file_watcher = nullptr,
                                                        EventSink* events = nullptr);

// The holder of the open profile: profiles get their services from build_profile_services, and the
// sessions opened under a profile end when it is released (WorkspaceServices::close()).
std::shared_ptr<ActiveProfile> make_active_profile(std::shared_ptr<FileWatcher> file_watcher,
                                                   EventSink* events = nullptr);

}  // namespace k5
