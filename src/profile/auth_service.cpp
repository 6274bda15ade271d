/*
 * Handles the master password: checking it against the policy, storing it as an Argon2id PHC
 * string with a random 16-byte salt, checking a password against the stored string, and deriving
 * the session key. verify_password_hash reads the first user row, parses and recomputes its PHC
 * hash, and only on a match derives the key from the password and the row's salt column.
 * set_master_password refuses to write when a user row already exists.
 */
#include "profile/auth_service.hpp"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <charconv>

#include "core/app_error.hpp"
#include "profile/base64.hpp"
#include "profile/phc_string.hpp"

namespace k5 {

namespace {

// Argon2 costs for new hashes and for the session key; they are also the values used when a stored
// PHC string omits m, t or p.
constexpr std::uint32_t kTimeCost = 2;
constexpr std::uint32_t kMemoryKib = 19456;
constexpr std::uint32_t kLanes = 1;
constexpr std::size_t kHashLen = 32;
constexpr std::size_t kSaltLen = 16;
// Largest salt, in bytes, that derive_session_key accepts.
constexpr std::size_t kMaxKeySaltLen = 48;
// A stored hash may name any parameters; these bounds keep a hash from a foreign file from exhausting memory or
// time. Every hash this system writes is far inside them.
constexpr std::uint32_t kMaxMemoryKib = 1024 * 1024;
constexpr std::uint32_t kMaxTimeCost = 16;
constexpr std::uint32_t kMaxLanes = 16;

// Accepts only a whole run of decimal digits that fits in 32 bits; "", "12x" and "-1" give
// nothing.
std::optional<std::uint32_t> parse_u32(const std::string& s) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Recomputes the hash the PHC string describes and compares it in constant time.
bool phc_matches(const PhcString& phc, std::string_view password) {
    argon2_type type;
    if (phc.algorithm == "argon2d")
        type = Argon2_d;
    else if (phc.algorithm == "argon2i")
        type = Argon2_i;
    else if (phc.algorithm == "argon2id")
        type = Argon2_id;
    else
        return false;
    // A PHC string without a version is taken as version 0x10; only 0x10 and 0x13 are accepted.
    std::uint32_t version = phc.version.value_or(ARGON2_VERSION_10);
    if (version != ARGON2_VERSION_10 && version != ARGON2_VERSION_13) return false;

    std::uint32_t m = kMemoryKib, t = kTimeCost, p = kLanes;
    // An unknown parameter name or a non-numeric value rejects the hash instead of being skipped.
    for (const auto& [name, value] : phc.params) {
        auto n = parse_u32(value);
        if (!n) return false;
        if (name == "m")
            m = *n;
        else if (name == "t")
            t = *n;
        else if (name == "p")
            p = *n;
        else
            return false;
    }
    // p == 0 is refused here; values of m or t that are too small make argon2_hash fail, which
    // also counts as no match.
    if (m > kMaxMemoryKib || t > kMaxTimeCost || p == 0 || p > kMaxLanes) return false;
    if (!phc.salt || !phc.hash) return false;
    auto salt = base64_decode_unpadded(*phc.salt);
    if (!salt) return false;

    SecretText computed;
    // The computed hash takes the stored hash's length, so stored hashes of any output length can
    // be checked.
    computed.resize(phc.hash->size());
    int rc = argon2_hash(t, m, p, password.data(), password.size(), salt->data(), salt->size(), computed.data(),
                         computed.size(), nullptr, 0, type, version);
    // A failed argon2 run counts as a mismatch.
    return rc == ARGON2_OK && CRYPTO_memcmp(computed.data(), phc.hash->data(), computed.size()) == 0;
}

}  // namespace

std::optional<UserRow> fetch_master_user(db::Pool& pool) {
    // Takes whichever row comes first, treating the table as holding one master user.
    auto row = pool.query_optional("SELECT * FROM users LIMIT 1");
    if (!row) return std::nullopt;
    return UserRow{row->get<std::int64_t>("id"), row->get<std::string>("password_hash"), row->get<db::Blob>("salt"),
                   row->get<std::string>("created_at")};
}

void check_password_policy(std::string_view password) {
    std::size_t count = 0;
    bool upper = false, lower = false, number = false;
    const auto len = static_cast<int32_t>(password.size());
    // Counts code points, not bytes: U8_NEXT advances i over one sequence and gives c < 0 for an
    // ill-formed one, which still counts toward the length but adds no character class.
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U8_NEXT(password.data(), i, len, c);
        ++count;
        if (c < 0) continue;
        upper = upper || u_hasBinaryProperty(c, UCHAR_UPPERCASE);
        lower = lower || u_hasBinaryProperty(c, UCHAR_LOWERCASE);
        auto type = u_charType(c);
        // Letter and other numbers count too, so a superscript digit or a Roman numeral meets the
        // number rule, not only 0-9.
        number = number || type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    }
    // Length is checked first, so a short password reports its length even when it also lacks a
    // class.
    if (count < 8) throw AppError::invalid_input("Password must be at least 8 characters");
    if (!upper) throw AppError::invalid_input("Password must contain at least one uppercase letter (A-Z)");
    if (!lower) throw AppError::invalid_input("Password must contain at least one lowercase letter (a-z)");
    if (!number) throw AppError::invalid_input("Password must contain at least one number (0-9)");
}

SessionKey derive_session_key(std::string_view password, std::span<const std::uint8_t> salt) {
    // Longer salts are refused before hashing; the stored salt, 16 bytes as unpadded Base64, is 22
    // characters, well under 48.
    if (salt.size() > kMaxKeySaltLen) throw AppError::auth("Invalid salt: salt too long");
    SessionKey key;
    int rc = argon2id_hash_raw(kTimeCost, kMemoryKib, kLanes, password.data(), password.size(), salt.data(),
                               salt.size(), key.bytes.data(), key.bytes.size());
    if (rc != ARGON2_OK) throw AppError::auth(std::string("Failed to derive key: ") + argon2_error_message(rc));
    return key;
}

void AuthService::set_master_password(std::string_view password) {
    check_password_policy(password);
    // The policy runs before the existence check, so a weak password is reported even when one is
    // already set.
    if (fetch_master_user(*pool)) throw AppError::auth("Master password already exists");

    std::array<std::uint8_t, kSaltLen> salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw AppError::auth("Failed to hash password: the random source gave no bytes");
    // The buffer is sized by argon2_encodedlen for the encoded string and its terminator; the
    // later resize cuts it at the first NUL.
    std::string phc(argon2_encodedlen(kTimeCost, kMemoryKib, kLanes, kSaltLen, kHashLen, Argon2_id), '\0');
    int rc = argon2id_hash_encoded(kTimeCost, kMemoryKib, kLanes, password.data(), password.size(), salt.data(),
                                   salt.size(), kHashLen, phc.data(), phc.size());
    if (rc != ARGON2_OK) throw AppError::auth(std::string("Failed to hash password: ") + argon2_error_message(rc));
    phc.resize(phc.find('\0'));

    // The salt column holds the salt as unpadded Base64 text, and that text is what the session
    // key is later derived from.
    pool->execute("INSERT INTO users (password_hash, salt) VALUES (?, ?)", phc, base64_encode_unpadded(salt));
}

SessionKey verify_password_hash(const AuthService& auth, std::string_view password) {
    auto user = fetch_master_user(*auth.pool);
    if (!user) throw AppError::auth("No master password set");
    PhcString phc;
    try {
        phc = PhcString::parse(user->password_hash);
    } catch (const PhcError& e) {
        throw AppError::auth(std::string("Invalid password hash: ") + e.what());
    }
    // The password must match the stored hash before any key is derived, so a wrong password never
    // yields a key.
    if (!phc_matches(phc, password)) throw AppError::auth("Invalid password");
    // The key's salt is the stored salt value's own bytes (the Base64 text), not the bytes it encodes.
    return derive_session_key(password, user->salt);
}

}  // namespace k5
