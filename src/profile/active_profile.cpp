/*
 * Holds the active profile behind a shared mutex and swaps it in one step. build assembles the
 * database, auth and crypto services and the optional services without touching the holder;
 * install exchanges the pointer under an exclusive lock and then closes the profile it replaced;
 * activate and clear both go through install. Readers hold the shared lock only long enough to
 * copy the shared_ptr, so their copy keeps the data alive after a swap.
 */
#include "profile/active_profile.hpp"

#include <mutex>
#include <utility>

#include "core/app_error.hpp"

namespace k5 {

namespace fs = std::filesystem;

void ActiveProfileData::close() const {
    crypto_service->close();
    if (services) services->close();
}

std::shared_ptr<ActiveProfileData> ActiveProfile::get() const {
    auto data = try_get();
    if (!data) throw AppError::auth("No active profile");
    return data;
}

std::shared_ptr<ActiveProfileData> ActiveProfile::get_unlocked() const {
    auto data = get();
    // A profile that is open but still lacks a session key gets its own "locked" error.
    if (!data->crypto_service->has_session_key()) throw AppError::auth("Profile is locked");
    return data;
}

std::shared_ptr<ActiveProfileData> ActiveProfile::try_get() const {
    std::shared_lock lock(lock_);
    return data_;
}

std::shared_ptr<ActiveProfileData> ActiveProfile::build(const std::string& db_path,
                                                        const fs::path& app_data_dir) const {
    auto database = ProfileDatabase::open("sqlite:" + db_path);
    auto auth_service = std::make_shared<AuthService>(database->pool);
    auto data = std::make_shared<ActiveProfileData>(
        ActiveProfileData{std::move(database), std::make_shared<CryptoService>(), std::move(auth_service), nullptr});
    // With no builder, services stays null and close only wipes the key.
    if (build_services_) data->services = build_services_(*data, app_data_dir);
    return data;
}

void ActiveProfile::install(std::shared_ptr<ActiveProfileData> data) {
    const ActiveProfileData* incoming = data.get();
    std::shared_ptr<ActiveProfileData> previous;
    {
        std::unique_lock lock(lock_);
        previous = std::exchange(data_, std::move(data));
    }
    // Outside the lock: closing ends sessions whose work may read the holder meanwhile.
    if (previous && previous.get() != incoming) previous->close();
}

std::shared_ptr<ActiveProfileData> ActiveProfile::activate(const std::string& db_path, const fs::path& app_data_dir) {
    auto data = build(db_path, app_data_dir);
    install(data);
    return data;
}

void ActiveProfile::clear() { install(nullptr); }

}  // namespace k5
