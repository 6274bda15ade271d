#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// The master-password row of a profile.
struct UserRow {
    std::int64_t id;
    std::string password_hash;
    db::Blob salt;  // the stored bytes, whether held as text or blob
    std::string created_at;
};

// "SELECT * FROM users LIMIT 1". Throws AppError Database.
std::optional<UserRow> fetch_master_user(db::Pool& pool);

// Throws AppError InvalidInput with the first rule the password breaks: at least 8 code points, an uppercase
// letter, a lowercase letter and a numeric character, each as Unicode defines them.
void check_password_policy(std::string_view password);

// Argon2id v19, 19456 KiB, 2 passes, 1 lane, 32 bytes over the password and the salt bytes as given.
// Throws AppError Authentication "Invalid salt: ..." (over 48 bytes) or "Failed to derive key: ...".
SessionKey derive_session_key(std::string_view password, std::span<const std::uint8_t> salt);

// The master password of one profile.
class AuthService {
public:
    explicit AuthService(std::shared_ptr<db::Pool> pool) : pool(std::move(pool)) {}

    // Policy, then stores the Argon2id PHC hash and the Base64 salt text once. Does not set the session key.
    // Throws AppError InvalidInput, Authentication ("Master password already exists", "Failed to hash password: ...")
    // or Database.
    void set_master_password(std::string_view password);

    const std::shared_ptr<db::Pool> pool;
};

// Verifies the password against the stored hash (whatever Argon2 variant and parameters it names) and derives
// the session key from the stored salt text. Stores nothing. Throws AppError Authentication ("No master password
// set", "Invalid password hash: ...", "Invalid password", "Invalid salt: ...", "Failed to derive key: ...") or
// Database.
SessionKey verify_password_hash(const AuthService& auth, std::string_view password);

}  // namespace k5
