#pragma once
#include <filesystem>

namespace k5 {

// The single database of earlier versions, directly in the application data directory, which a new profile can
// take over ("tovrin.db", with "-wal" and "-shm" companions while SQLite uses it).
inline constexpr const char* kLegacyDatabaseName = "tovrin.db";

bool legacy_database_exists(const std::filesystem::path& app_data_dir);

// Copies the legacy database into `target` through SQLite's backup interface, so what is still only in its
// write-ahead log arrives too, then checks the copy. Throws AppError Database "Failed to copy legacy database: ...".
void copy_legacy_database(const std::filesystem::path& app_data_dir, const std::filesystem::path& target);

// Renames "tovrin.db" to "tovrin.db.bak" (replacing one), and its companions alike so the backup stays whole.
// Throws AppError Io when the database file itself cannot be moved.
void move_legacy_database_aside(const std::filesystem::path& app_data_dir);

// Deletes "tovrin.db" when present, then its companions (their failures ignored). Throws PlainError
// "Failed to delete database: <os text>. Please manually delete: <path>".
void delete_legacy_database(const std::filesystem::path& app_data_dir);

}  // namespace k5
