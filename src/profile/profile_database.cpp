/*
 * Opens a profile's database from a URL-like string. It strips an optional sqlite: scheme and //,
 * makes the file private, opens a pool of up to five connections and brings the schema up to date.
 * Each stage logs its failure with its own prefix and rethrows the same error.
 */
#include "profile/profile_database.hpp"

#include "core/log.hpp"
#include "core/private_files.hpp"
#include "profile/db/migrations.hpp"

namespace k5 {

namespace {

std::string database_path(std::string_view url) {
    constexpr std::string_view scheme = "sqlite:";
    std::string_view path = url.starts_with(scheme) ? url.substr(scheme.size()) : url;
    if (path.starts_with("//")) path.remove_prefix(2);
    if (path.empty()) throw db::SqlError::configuration("the database path is empty");
    // A NUL byte would cut the path short when it is passed on as a C string.
    if (path.find('\0') != std::string_view::npos)
        throw db::SqlError::configuration("the database path contains a NUL byte");
    return std::string(path);
}

}  // namespace

std::shared_ptr<ProfileDatabase> ProfileDatabase::open(std::string url) {
    std::string path;
    try {
        path = database_path(url);
    } catch (const AppError& e) {
        log_err("Failed to parse database path: " + e.detail());
        throw;
    }
    // The file holds the password hash, every ciphertext and the clear metadata: the user's alone, and
    // SQLite gives its journal files the same mode.
    ensure_private_database_file(path);
    std::shared_ptr<db::Pool> pool;
    try {
        pool = db::Pool::open(path, db::PoolOptions{.max_connections = 5});
    } catch (const AppError& e) {
        log_err("Failed to connect to database: " + e.detail());
        throw;
    }
    try {
        db::run_migrations(*pool, db::profile_migrations());
    } catch (const AppError& e) {
        log_err("Failed to run migrations: " + e.detail());
        throw;
    }
    // Reaching this line means migrations succeeded, so each ProfileDatabase returned here has an
    // up-to-date schema.
    return std::make_shared<ProfileDatabase>(ProfileDatabase{std::move(pool)});
}

}  // namespace k5
