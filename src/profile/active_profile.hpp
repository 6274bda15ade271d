#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "profile/auth_service.hpp"
#include "profile/crypto_service.hpp"
#include "profile/profile_database.hpp"

namespace k5 {

// What the layers above attach to an open profile (servers, folders, sessions, the editor...). This layer
// only holds them and drops them with the profile: the app's builder makes them, and the commands, who
// know their type, read them.
struct ProfileServices {
    virtual ~ProfileServices() = default;
    // Ends what the services hold (live sessions, their threads) when the profile is let go.
    virtual void close() {}
};

// Everything one open profile owns. Built whole at activation and never changed afterwards; commands keep
// their reference for as long as they work, even after the profile was replaced or closed.
struct ActiveProfileData {
    std::shared_ptr<ProfileDatabase> database;
    std::shared_ptr<CryptoService> crypto_service;  // session key empty until "authenticate"
    std::shared_ptr<AuthService> auth_service;
    std::shared_ptr<ProfileServices> services;  // from the holder's builder; null when it has none

    // Called once when the profile stops being the active one (logout, another profile, deletion):
    // wipes the session key, then closes the services.
    void close() const;
};

// Holds the open profile, if any.
class ActiveProfile {
public:
    // Builds the services of a profile being opened from its own parts (services still null) and the app
    // data directory. May throw; the profile is then not opened.
    using ServicesBuilder = std::function<std::shared_ptr<ProfileServices>(const ActiveProfileData& profile,
                                                                           const std::filesystem::path& app_data_dir)>;

    explicit ActiveProfile(ServicesBuilder build_services = nullptr) : build_services_(std::move(build_services)) {}

    // The open profile; throws AppError Authentication "No active profile" when none is open.
    std::shared_ptr<ActiveProfileData> get() const;
    // The open profile for commands that read or write its data: also throws Authentication "Profile is
    // locked" until the master password has been verified.
    std::shared_ptr<ActiveProfileData> get_unlocked() const;
    std::shared_ptr<ActiveProfileData> try_get() const;

    // Opens a profile without making it active: database (created and migrated), an empty session key, and
    // the services. Throws AppError Database or Migration, or what the services' builder throws.
    std::shared_ptr<ActiveProfileData> build(const std::string& db_path,
                                             const std::filesystem::path& app_data_dir) const;
    // Makes `data` the active profile and closes the one it replaces.
    void install(std::shared_ptr<ActiveProfileData> data);
    // build() then install(); answers what it activated.
    std::shared_ptr<ActiveProfileData> activate(const std::string& db_path, const std::filesystem::path& app_data_dir);
    // Leaves no profile active and closes the one that was.
    void clear();

private:
    const ServicesBuilder build_services_;
    mutable std::shared_mutex lock_;
    std::shared_ptr<ActiveProfileData> data_;
};

}  // namespace k5
