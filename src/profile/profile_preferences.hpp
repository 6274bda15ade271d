#pragma once
#include "core/json.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// The page's preferences that belong to the profile rather than to one machine (profile_preferences: one
// row per preference, its value as JSON text), so they travel with the profile's sync. The page chooses
// which; the core keeps any name of 1 to 64 letters, digits, '.', '_' or '-' with a value of up to 4 KiB.

// Every kept preference as {name: value}. Throws AppError Database.
Json load_profile_preferences(db::Pool& pool);
// Sets each preference of `values` ({name: value}; null removes it), all or none; an unchanged value is not
// written again (so it is not sent again). Throws AppError Validation for a bad name or value.
void save_profile_preferences(db::Pool& pool, const Json& values);

}  // namespace k5
