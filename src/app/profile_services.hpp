#pragma once
#include <filesystem>
#include <memory>

#include "profile/active_profile.hpp"

namespace k5 {

// The services of a profile being opened: servers, folders, SSH sessions, insights and the external editor, with the
// "external_editor_temp" directory every profile shares (made when missing; an existing entry of that
// name is taken as it is). Throws AppError Authentication around the IO text when it cannot be made.
std::shared_ptr<ProfileServices> build_profile_services(const ActiveProfileData& profile,
                                                        const std::filesystem::path& app_data_dir);

// The holder of the open profile: profiles get their services from build_profile_services, and the SSH
// and FTP sessions and the forwards opened under a profile end when it is released.
std::shared_ptr<ActiveProfile> make_active_profile();

}  // namespace k5
