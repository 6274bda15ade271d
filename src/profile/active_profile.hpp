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

class ExternalEditor;
class FolderManager;
class InsightsCollector;
class ServerManager;
class SSHManager;

// Everything one open profile owns. Built whole at activation and never changed afterwards; commands keep
// their reference for as long as they work, even after the profile was replaced or closed.
struct ActiveProfileData {
    std::shared_ptr<ProfileDatabase> database;
    std::shared_ptr<CryptoService> crypto_service;  // session key empty until "authenticate"
    std::shared_ptr<AuthService> auth_service;
    std::shared_ptr<ServerManager> server_manager;  // on the pool and crypto_service
    std::shared_ptr<FolderManager> folder_manager;  // on the pool
    std::shared_ptr<SSHManager> ssh_manager;        // the live SSH sessions, on server_manager
    std::shared_ptr<ExternalEditor> external_editor;
    std::shared_ptr<InsightsCollector> insights_collector;  // on ssh_manager

    // Called once when the profile stops being the active one (logout, another profile, deletion):
    // wipes the session key. Services holding live sessions end them here too.
    void close() const;
};

// Holds the open profile, if any.
class ActiveProfile {
public:
    // The open profile; throws AppError Authentication "No active profile" when none is open.
    std::shared_ptr<ActiveProfileData> get() const;
    // The open profile for commands that read or write its data: also throws Authentication "Profile is
    // locked" until the master password has been verified.
    std::shared_ptr<ActiveProfileData> get_unlocked() const;
    std::shared_ptr<ActiveProfileData> try_get() const;

    // Opens a profile without making it active: database (created and migrated), an empty session key, the
    // services, and the shared "external_editor_temp" directory. Throws AppError Database or Migration, or
    // Authentication around the IO text when the directory cannot be made.
    static std::shared_ptr<ActiveProfileData> build(const std::string& db_path,
                                                     const std::filesystem::path& app_data_dir);
    // Makes `data` the active profile and closes the one it replaces.
    void install(std::shared_ptr<ActiveProfileData> data);
    // build() then install(); answers what it activated.
    std::shared_ptr<ActiveProfileData> activate(const std::string& db_path, const std::filesystem::path& app_data_dir);
    // Leaves no profile active and closes the one that was.
    void clear();

    // Runs after a profile was closed on leaving this holder, with that profile; for what lives outside
    // the profile's own services but must end with it, such as the FTP sessions opened under it.
    using ReleaseHook = std::function<void(const std::shared_ptr<ActiveProfileData>&)>;
    void on_release(ReleaseHook hook);

private:
    mutable std::shared_mutex lock_;
    std::shared_ptr<ActiveProfileData> data_;
    std::vector<ReleaseHook> release_hooks_;
};

}  // namespace k5
