#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "profile/db/database.hpp"

namespace k5::db {

struct Migration {
    std::int64_t version;
    std::string description;
    std::string sql;
};

// The profile schema: the files of migrations/, embedded at build time, in ascending version order.
const std::vector<Migration>& profile_migrations();

// Brings the database up to `list`, recording each applied migration (version, description, SHA-384 of its SQL,
// success, time, duration) in "_migrations". Each migration runs in one transaction with its record; a failure
// rolls that one back and stops. Throws AppError Migration.
void run_migrations(Pool& pool, const std::vector<Migration>& list);

}  // namespace k5::db
