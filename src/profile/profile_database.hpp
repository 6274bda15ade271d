#pragma once
#include <memory>
#include <string>

#include "profile/db/database.hpp"

namespace k5 {

// One profile's SQLite file, opened as a pool of at most 5 connections and migrated to the current schema.
struct ProfileDatabase {
    std::shared_ptr<db::Pool> pool;

    // url: "sqlite:<path>" (the prefix is added when missing). Creates the file when missing and runs every
    // migration it lacks. Throws AppError Database (unusable path, file cannot be opened) or Migration, each
    // after its line on standard error.
    static std::shared_ptr<ProfileDatabase> open(std::string url);
};

}  // namespace k5
