/*
 * Applies schema migrations to a pooled database in ascending version order, keeping a record of
 * each in the _migrations table. A first pass creates that table and stops if any row is marked
 * unsuccessful. It also stops if the table names a version that is absent from the supplied list.
 * A second pass runs each migration in its own transaction, skipping versions already recorded
 * once their SHA-384 checksum matches. SQL failures are rewrapped as Migration errors, so callers
 * see one error kind.
 */
#include "profile/db/migrations.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace k5::db {

namespace {

AppError migration_error(const std::string& text) { return AppError(ErrorKind::Migration, text); }

// Digest of the migration's SQL text, as stored in the checksum column; 48 bytes is SHA-384's
// fixed output size, and a length mismatch is treated as a failure just like a failed EVP call.
Blob sha384(const std::string& text) {
    Blob out(48);
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), out.data(), &len, EVP_sha384(), nullptr) != 1 || len != out.size())
        throw migration_error("cannot compute a migration checksum");
    return out;
}

}  // namespace

void run_migrations(Pool& pool, const std::vector<Migration>& list) {
    std::vector<const Migration*> ordered;
    for (const auto& m : list) ordered.push_back(&m);
    // Sorting pointers leaves the caller's list untouched. If two entries share a version, the
    // second is skipped when its SQL matches the first, or rejected as modified when it differs.
    std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->version < b->version; });

    try {
        pool.execute_script(
            "CREATE TABLE IF NOT EXISTS _migrations ("
            " version INTEGER PRIMARY KEY,"
            " description TEXT NOT NULL,"
            " installed_on TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,"
            " success BOOLEAN NOT NULL,"
            " checksum BLOB NOT NULL,"
            " execution_time INTEGER NOT NULL)");

        // Inserts below always write success as TRUE, so a row with success = 0 comes from outside
        // this function; the lowest such version is the one reported.
        auto dirty = pool.query_optional("SELECT version FROM _migrations WHERE success = 0 ORDER BY version LIMIT 1");
        if (dirty)
            throw migration_error("migration " + std::to_string(dirty->get<std::int64_t>("version")) +
                                  " is partially applied; fix and remove row from `_migrations` table");

        std::set<std::int64_t> known;
        for (auto* m : ordered) known.insert(m->version);
        // A recorded version that is absent from `list` stops the run before anything is applied;
        // for example, a table holding {1,2,3} against a list of {1,2} fails on 3.
        for (const Row& r : pool.query("SELECT version FROM _migrations ORDER BY version")) {
            auto v = r.get<std::int64_t>("version");
            if (!known.count(v))
                throw migration_error("migration " + std::to_string(v) +
                                      " was previously applied but is missing in the resolved migrations");
        }
    } catch (const SqlError& e) {
        throw migration_error(e.detail());
    }

    for (auto* m : ordered) {
        Blob checksum = sha384(m->sql);
        try {
            // Checked again inside the write transaction: another activation of the same file may have applied it.
            pool.transaction([&](Connection& tx) {
                auto recorded = tx.query_optional("SELECT checksum FROM _migrations WHERE version = ?", m->version);
                if (recorded) {
                    if (recorded->get<Blob>("checksum") != checksum)
                        throw migration_error("migration " + std::to_string(m->version) +
                                              " was previously applied but has been modified");
                    return;
                }
                auto started = std::chrono::steady_clock::now();
                tx.execute_script(m->sql);
                // Elapsed steady-clock time of the script alone, stored in nanoseconds as
                // execution_time.
                std::chrono::nanoseconds took = std::chrono::steady_clock::now() - started;
                tx.execute(
                    "INSERT INTO _migrations (version, description, success, checksum, execution_time) "
                    "VALUES (?, ?, TRUE, ?, ?)",
                    m->version, m->description, checksum, static_cast<std::int64_t>(took.count()));
            });
        } catch (const SqlError& e) {
            throw migration_error("while executing migration " + std::to_string(m->version) + ": " + e.detail());
        }
    }
}

}  // namespace k5::db
