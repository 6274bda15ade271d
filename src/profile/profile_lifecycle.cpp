/*
 * Carries out the profile commands over a ProfileHome. Creating a profile registers it and makes
 * it active before its database exists, then builds and installs the active data; any failure
 * after registration undoes the entry, the active id and the files. Loading and deleting first
 * change the registry under its lock, then save it and activate or clear the active profile.
 * Authentication checks the password with the active profile's auth service and hands the
 * resulting key to its crypto service.
 */
#include "profile/profile_lifecycle.hpp"

#include <unistd.h>

#include <cerrno>

#include "core/app_error.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/time_text.hpp"
#include "profile/db/sql_error.hpp"
#include "profile/legacy_database.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// Appends to the whole file name rather than replacing an extension: "x.db" with "-wal" gives
// "x.db-wal", SQLite's name for that companion file.
fs::path companion(const fs::path& db_file, const char* suffix) {
    fs::path p = db_file;
    p += suffix;
    return p;
}

// Ids name files; one that could step outside the data directory names none of ours.
bool plain_file_name(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

// Undoes a create_profile that failed after registering: entry, active id and the files it made.
void forget_new_profile(ProfileHome home, const ProfileMetadata& meta,
                        const std::optional<std::string>& previous_active) {
    // The old active id is restored only while it still names this profile, so a switch made in
    // the meantime is kept.
    home.registry.modify([&](RegistryData& d) {
        d.profiles.erase(meta.id);
        if (d.active_profile_id == meta.id) d.active_profile_id = previous_active;
    });
    // A failed save is only logged, so the error the caller rethrows stays the original one.
    try {
        home.registry.save();
    } catch (const AppError& e) {
        log_err("⚠️ [create_profile] could not save the registry after removing a failed profile: " + e.display());
    }
    std::error_code ec;
    // The empty suffix removes the database itself; errors go to ec and are ignored, since some of
    // these files may never have been made.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(companion(meta.db_path, suffix), ec);
}

}  // namespace

ProfileMetadata create_profile(ProfileHome home, const std::string& display_name,
                               std::optional<std::string_view> password, bool migrate_legacy) {
    // Legacy data is taken only when it is asked for and a legacy database is present in the
    // application data directory.
    const bool take_legacy = migrate_legacy && legacy_database_exists(home.app_data_dir);
    // A profile that can never be unlocked is no use: without a password only a legacy database may supply one.
    if (password || !take_legacy) check_password_policy(password.value_or(""));

    ProfileMetadata meta;
    meta.id = new_uuid_v4();
    meta.display_name = display_name;
    meta.last_used_at = rfc3339_utc_now();
    meta.db_path = (home.registry.base_dir() / (meta.id + ".db")).string();

    // previous_active is read under the same lock that registers the profile, so an undo can put
    // back exactly what this call replaced.
    std::optional<std::string> previous_active;
    home.registry.modify([&](RegistryData& d) {
        previous_active = d.active_profile_id;
        d.profiles[meta.id] = meta;
        d.active_profile_id = meta.id;
    });
    try {
        home.registry.save();
    } catch (...) {
        home.registry.modify([&](RegistryData& d) {
            d.profiles.erase(meta.id);
            if (d.active_profile_id == meta.id) d.active_profile_id = previous_active;
        });
        throw;
    }

    try {
        // The legacy copy is made at the new path before build opens it, so the profile starts
        // with that data.
        if (take_legacy) copy_legacy_database(home.app_data_dir, meta.db_path);
        // Opened, given its password and only then made active: the password can only reach this profile.
        auto data = home.active.build(meta.db_path, home.app_data_dir);
        if (password) {
            data->auth_service->set_master_password(*password);
        } else if (!fetch_master_user(*data->database->pool)) {
            check_password_policy("");
        }
        // The legacy database is moved aside only after the new profile holds its data and
        // password, so an earlier failure leaves it in place.
        if (take_legacy) move_legacy_database_aside(home.app_data_dir);
        home.active.install(std::move(data));
    } catch (...) {
        forget_new_profile(home, meta, previous_active);
        throw;
    }
    return meta;
}

void load_profile(ProfileHome home, const std::string& id) {
    auto entry = home.registry.modify([&](RegistryData& d) -> std::optional<ProfileMetadata> {
        auto it = d.profiles.find(id);
        if (it == d.profiles.end()) return std::nullopt;
        it->second.last_used_at = rfc3339_utc_now();
        d.active_profile_id = id;
        return it->second;
    });
    if (!entry) throw AppError::auth("Profile not found");
    // Saved before activation, so the registry already names this profile as active even if
    // activating it throws.
    home.registry.save();
    home.active.activate(entry->db_path, home.app_data_dir);
}

void delete_profile(ProfileHome home, const std::string& id) {
    bool removed = home.registry.modify([&](RegistryData& d) {
        if (!d.profiles.erase(id)) return false;
        if (d.active_profile_id == id) d.active_profile_id.reset();
        return true;
    });
    if (!removed) throw AppError::auth("Profile not found");
    // The active profile is cleared whichever profile was deleted, not only when the deleted one
    // was active.
    home.active.clear();
    home.registry.save();

    // Such an id loses only its registry entry; no file is touched.
    if (!plain_file_name(id)) return;
    fs::path own = home.registry.base_dir() / (id + ".db");
    std::error_code ec;
    // symlink_status does not follow links, so a link named "<id>.db" is itself unlinked rather
    // than its target. Only a failure to unlink an entry that exists throws, carrying its errno.
    if (fs::symlink_status(own, ec).type() != fs::file_type::not_found && ::unlink(own.c_str()) != 0)
        throw db::SqlError::io(errno);
    // The companions' results are ignored; either file may be absent.
    for (const char* suffix : {"-wal", "-shm"}) ::unlink(companion(own, suffix).c_str());
}

bool authenticate(ActiveProfile& active, std::string_view password) {
    // get() sits outside the try, so its error reaches the caller, while any AppError from
    // verification or from setting the key becomes false.
    auto data = active.get();
    try {
        SessionKey key = verify_password_hash(*data->auth_service, password);
        return data->crypto_service->set_session_key(std::move(key));
    } catch (const AppError&) {
        return false;
    }
}

}  // namespace k5
