/*
 * Reads and writes the profile's preferences table. Loading turns each stored JSON text back into
 * a value. Saving checks the whole request first, then writes all of it in one transaction.
 */
#include "profile/profile_preferences.hpp"

#include <cctype>

#include "core/app_error.hpp"

namespace k5 {
namespace {

// Measured on the value's JSON text, so a string's quotes and escapes count towards the limit.
constexpr std::size_t kLongestValue = 4096;
constexpr std::size_t kMostAtOnce = 100;

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

}  // namespace

Json load_profile_preferences(db::Pool& pool) {
    Json out = Json::object();
    for (const auto& r : pool.query("SELECT id, value FROM profile_preferences ORDER BY id")) {
        // Parsed without exceptions: a row whose text is not JSON is left out rather than failing
        // the whole load.
        auto value = Json::parse(r.get<std::string>(1), nullptr, false);
        if (!value.is_discarded()) out[r.get<std::string>(0)] = std::move(value);
    }
    return out;
}

void save_profile_preferences(db::Pool& pool, const Json& values) {
    if (!values.is_object() || values.size() > kMostAtOnce)
        throw AppError::validation("Preferences are given as an object of at most 100 names");
    // Every name and value is checked before the transaction opens, so one bad entry means nothing
    // is written.
    for (const auto& [name, value] : values.items()) {
        if (!valid_name(name)) throw AppError::validation("Not a preference name: " + name.substr(0, 64));
        if (json_text(value).size() > kLongestValue)
            throw AppError::validation("The value of preference " + name + " is longer than 4 KiB");
    }
    pool.transaction([&](db::Connection& tx) {
        for (const auto& [name, value] : values.items()) {
            if (value.is_null()) {
                tx.execute("DELETE FROM profile_preferences WHERE id = ?", name);
                continue;
            }
            // The WHERE on the update leaves an equal value's row, including its updated_at,
            // untouched.
            tx.execute(
                "INSERT INTO profile_preferences (id, value) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET "
                "value = excluded.value, updated_at = CURRENT_TIMESTAMP WHERE value != excluded.value",
                name, json_text(value));
        }
    });
}

}  // namespace k5
