#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "profile/active_profile.hpp"
#include "profile/profile_registry.hpp"

namespace k5 {

// What the profile commands work on: the registry, the active-profile holder and the application data directory.
struct ProfileHome {
    ProfileRegistry& registry;
    ActiveProfile& active;
    const std::filesystem::path& app_data_dir;
};

// Registers, opens and activates a new profile with its master password. Nothing is left behind when it fails:
// the password is checked before anything is registered, and a later failure removes the entry and the new files.
// Without a password the profile must bring its own, from a taken-over legacy database.
ProfileMetadata create_profile(ProfileHome home, const std::string& display_name,
                               std::optional<std::string_view> password, bool migrate_legacy);

// Marks the profile used now and activates it, locked. Throws Authentication "Profile not found".
void load_profile(ProfileHome home, const std::string& id);

// Removes the profile and this system's own database files of it ("<id>.db" in the data directory and its
// companions). An unknown id throws Authentication "Profile not found" and changes nothing.
void delete_profile(ProfileHome home, const std::string& id);

// True when the password verifies and the session key is now set; false on any verification failure.
// Throws only Authentication "No active profile".
bool authenticate(ActiveProfile& active, std::string_view password);

}  // namespace k5
