#include "profile/active_profile.hpp"

#include <mutex>
#include <utility>
#include <system_error>

#include "core/app_error.hpp"
#include "core/private_files.hpp"
#include "inventory/folder_manager.hpp"
#include "inventory/server_manager.hpp"
#include "local/external_editor.hpp"
#include "remote/insights/insights_collector.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace fs = std::filesystem;

void ActiveProfileData::close() const {
    ssh_manager->disconnect_all();  // nothing of this profile keeps streaming to the window or stays reachable
    crypto_service->close();
}

std::shared_ptr<ActiveProfileData> ActiveProfile::get() const {
    auto data = try_get();
    if (!data) throw AppError::auth("No active profile");
    return data;
}

std::shared_ptr<ActiveProfileData> ActiveProfile::get_unlocked() const {
    auto data = get();
    if (!data->crypto_service->has_session_key()) throw AppError::auth("Profile is locked");
    return data;
}

std::shared_ptr<ActiveProfileData> ActiveProfile::try_get() const {
    std::shared_lock lock(lock_);
    return data_;
}

std::shared_ptr<ActiveProfileData> ActiveProfile::build(const std::string& db_path, const fs::path& app_data_dir) {
    auto database = ProfileDatabase::open("sqlite:" + db_path);
    auto crypto_service = std::make_shared<CryptoService>();
    auto auth_service = std::make_shared<AuthService>(database->pool);
    auto server_manager = std::make_shared<ServerManager>(database->pool, crypto_service);
    auto folder_manager = std::make_shared<FolderManager>(database->pool);

    // Shared by every profile; an existing entry of that name is taken as it is.
    fs::path temp_dir = app_data_dir / "external_editor_temp";
    std::error_code ec;
    if (fs::symlink_status(temp_dir, ec).type() == fs::file_type::not_found) {
        try {
            ensure_private_directory(temp_dir);  // copies of remote files are the user's alone
        } catch (const std::system_error& e) {
            throw AppError::auth(AppError::io(e.code().value()).display());
        }
    }
    auto external_editor = std::make_shared<ExternalEditor>(temp_dir, database->pool);
    SshSettings ssh_settings;
    ssh_settings.known_hosts_file = app_data_dir / "known_hosts";  // one record of host keys for every profile
    auto ssh_manager = std::make_shared<SSHManager>(server_manager, std::move(ssh_settings));
    auto insights_collector = std::make_shared<InsightsCollector>(ssh_manager);

    return std::make_shared<ActiveProfileData>(
        ActiveProfileData{std::move(database), std::move(crypto_service), std::move(auth_service),
                          std::move(server_manager), std::move(folder_manager), std::move(ssh_manager),
                          std::move(external_editor), std::move(insights_collector)});
}

void ActiveProfile::install(std::shared_ptr<ActiveProfileData> data) {
    const ActiveProfileData* incoming = data.get();
    std::shared_ptr<ActiveProfileData> previous;
    std::vector<ReleaseHook> hooks;
    {
        std::unique_lock lock(lock_);
        previous = std::exchange(data_, std::move(data));
        hooks = release_hooks_;
    }
    if (previous && previous.get() != incoming) {
        previous->close();
        // Outside the lock: a hook may take locks of its own that are held while reading the holder.
        for (const auto& hook : hooks) hook(previous);
    }
}

void ActiveProfile::on_release(ReleaseHook hook) {
    std::unique_lock lock(lock_);
    release_hooks_.push_back(std::move(hook));
}

std::shared_ptr<ActiveProfileData> ActiveProfile::activate(const std::string& db_path, const fs::path& app_data_dir) {
    auto data = build(db_path, app_data_dir);
    install(data);
    return data;
}

void ActiveProfile::clear() { install(nullptr); }

}  // namespace k5
