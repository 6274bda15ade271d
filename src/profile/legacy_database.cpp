/*
 * Handles the legacy single-file database in the application data directory. It can check that the
 * file exists, copy it into a new file through SQLite's online backup and verify the copy with
 * quick_check. It can then either rename the file and its -wal/-shm companions to .bak or delete
 * them. Connections are held in handles that sqlite3_close releases, so every early throw frees
 * them.
 */
#include "profile/legacy_database.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/app_error.hpp"
#include "core/os_error.hpp"
#include "profile/db/sql_error.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

bool entry_exists(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink still counts as present; any
    // error reading the status counts as absent.
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

fs::path with_suffix(fs::path p, const char* suffix) {
    p += suffix;
    return p;
}

AppError copy_failed(const std::string& why) {
    return AppError(ErrorKind::Database, "Failed to copy legacy database: " + why);
}

// The handle is wrapped before rc is checked, so a connection that SQLite allocates even on
// failure is still closed. Extended result codes make error texts carry the extended number, and
// the busy timeout lets later statements wait up to five seconds on a lock.
Handle open(const fs::path& file, int flags) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Handle h(raw, &sqlite3_close);
    if (rc != SQLITE_OK) throw copy_failed(db::SqlError::from_connection(raw).detail());
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    return h;
}

}  // namespace

bool legacy_database_exists(const fs::path& app_data_dir) { return entry_exists(app_data_dir / kLegacyDatabaseName); }

void copy_legacy_database(const fs::path& app_data_dir, const fs::path& target) {
    Handle source = open(app_data_dir / kLegacyDatabaseName, SQLITE_OPEN_READONLY);
    Handle copy = open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);

    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
    if (!backup) throw copy_failed(db::SqlError::from_connection(copy.get()).detail());
    int rc;
    // Copies all pages in one step. While the source is busy or locked, it sleeps 50 ms and
    // retries, for at most 100 sleeps; after that, rc still holds the busy code and the copy
    // fails.
    for (int tries = 0; (rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED; ++tries) {
        if (tries == 100) break;
        sqlite3_sleep(50);
    }
    // finish is called whatever the step returned, so the backup object is always freed; both the
    // last step and finish must succeed.
    int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        throw copy_failed(db::SqlError::from_connection(copy.get()).detail());

    sqlite3_stmt* check = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(copy.get(), "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        // quick_check returns a single "ok" row for a sound file and otherwise rows describing
        // problems, of which only the first is kept. A prepare or step failure puts the
        // connection's error text in the verdict instead.
        verdict = text ? text : "";
    } else {
        verdict = db::SqlError::from_connection(copy.get()).detail();
    }
    sqlite3_finalize(check);
    if (verdict != "ok") throw copy_failed("the copy does not check out: " + verdict);
}

void move_legacy_database_aside(const fs::path& app_data_dir) {
    fs::path legacy = app_data_dir / kLegacyDatabaseName;
    fs::path aside = with_suffix(legacy, ".bak");
    if (std::rename(legacy.c_str(), aside.c_str()) != 0)
        throw AppError(ErrorKind::Io,
                       std::string("Failed to move ") + kLegacyDatabaseName + " aside: " + os_error_text(errno));
    for (const char* companion : {"-wal", "-shm"}) {
        fs::path from = with_suffix(legacy, companion);
        // Companion renames are not checked, so a missing or unmovable companion leaves the main
        // .bak file in place.
        if (entry_exists(from)) std::rename(from.c_str(), with_suffix(aside, companion).c_str());
    }
}

void delete_legacy_database(const fs::path& app_data_dir) {
    fs::path legacy = app_data_dir / kLegacyDatabaseName;
    if (entry_exists(legacy) && ::unlink(legacy.c_str()) != 0)
        throw PlainError("Failed to delete database: " + os_error_text(errno) +
                         ". Please manually delete: " + legacy.string());
    for (const char* companion : {"-wal", "-shm"}) ::unlink(with_suffix(legacy, companion).c_str());
}

}  // namespace k5
