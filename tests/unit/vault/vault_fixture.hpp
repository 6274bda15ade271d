#pragma once
// A harness with one profile open and unlocked, and direct access to its database for what the commands
// cannot show (stored forms, rows written from outside).
#include <cstdint>
#include <optional>
#include <string>

#include "commands/app_state.hpp"
#include "profile/db/database.hpp"
#include "support/command_harness.hpp"

namespace k5::test {

inline const char* kVaultPassword = "Passw0rdX";

class VaultFixture {
public:
    VaultFixture() {
        profile_id = h.ok("create_profile",
                          {{"displayName", "Vault"}, {"password", kVaultPassword}, {"migrateLegacy", false}})["id"]
                         .get<std::string>();
        h.ok("authenticate", {{"password", kVaultPassword}});
    }

    db::Pool& pool() { return *h.state->active_profile->get()->database->pool; }

    std::string project(const std::string& name) {
        return h.ok("create_vault_project", {{"input", {{"name", name}}}})["id"].get<std::string>();
    }

    // The stored value of one column of one row.
    std::optional<std::string> stored(const std::string& table, const std::string& column, const std::string& id) {
        return pool().query_scalar<std::optional<std::string>>("SELECT " + column + " FROM " + table + " WHERE id = ?",
                                                               id);
    }
    std::int64_t count(const std::string& table) {
        return pool().query_scalar<std::int64_t>("SELECT COUNT(*) FROM " + table);
    }

    CommandHarness h;
    std::string profile_id;
};

// The required keys of an SSH record.
inline Json ssh_record_input(const std::string& project_id) {
    return {{"projectId", project_id}, {"name", "n"},    {"host", "h"}, {"port", 22},
            {"username", "u"},         {"authType", "a"}};
}

// Characters of the stored form of an n-byte secret: Base64 of nonce (12), ciphertext (n) and tag (16).
inline std::size_t stored_length(std::size_t n) { return 4 * ((n + 28 + 2) / 3); }

}  // namespace k5::test
