/*
 * Tests the master password handling of AuthService. set_master_password stores an Argon2id PHC
 * string and its salt text in the users row. verify_password_hash checks a password against that
 * row and returns the session key derived from the password and the salt text.
 * check_password_policy names the first rule a password breaks. Rows written straight into users,
 * some hashed by the reference argon2 library with other variants and costs, show which stored
 * hashes verify and the exact error text each bad field gives.
 */
#include <argon2.h>
#include <gtest/gtest.h>

#include <regex>

#include "profile/auth_service.hpp"
#include "profile/profile_database.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

// Lowercase hex, high nibble first: b >> 4 picks the first digit and b & 15 the second. This lets
// keys compare as readable strings.
std::string hex(const SessionKey& k) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : k.bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A byte view of s without copying; it is valid only while s's characters live. Callers here pass
// literals or a live local string.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class MasterPasswordTest : public ::testing::Test {
protected:
    std::shared_ptr<AuthService> new_profile(const std::string& name) {
        auto database = ProfileDatabase::open((tmp / (name + ".db")).string());
        return std::make_shared<AuthService>(database->pool);
    }
    // A users row written by someone else.
    std::shared_ptr<AuthService> profile_with_row(const std::string& hash, std::string_view salt) {
        // The counter gives each foreign profile its own file: foreign1.db, foreign2.db, and so
        // on.
        auto auth = new_profile("foreign" + std::to_string(++foreign_));
        auth->pool->execute("INSERT INTO users (password_hash, salt) VALUES (?, ?)", hash, salt);
        return auth;
    }
    test::TempDir tmp;
    int foreign_ = 0;
};

TEST_F(MasterPasswordTest, SessionKeyMatchesTheKnownAnswer) {
    // The salt is passed as the bytes of its text, not decoded from Base64.
    SessionKey key = derive_session_key("Passw0rdX", bytes_of("AARBQzMONluMUJxQMD0THd"));
    EXPECT_EQ(hex(key), "ef2fab7265d8dca3c62e0c1d92f500c60ad7e23e1d514c2ddaa969f4af633369");
}

TEST_F(MasterPasswordTest, StoresAnArgon2idPhcHashAndDerivesTheKeyFromTheSaltText) {
    auto auth = new_profile("a");
    auth->set_master_password("Passw0rdX");
    auto user = fetch_master_user(*auth->pool);
    ASSERT_TRUE(user.has_value());
    std::smatch m;
    // Requires argon2id, version 19, m=19456, t=2, p=1, a 22-character salt (16 bytes) and a
    // 43-character hash (32 bytes), both unpadded Base64. The salt is captured in group 1.
    ASSERT_TRUE(
        std::regex_match(user->password_hash, m,
                         std::regex(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$([A-Za-z0-9+/]{22})\$[A-Za-z0-9+/]{43}$)")))
        << user->password_hash;
    std::string salt_text(user->salt.begin(), user->salt.end());
    // The stored salt column holds the same text that appears inside the PHC string.
    EXPECT_EQ(salt_text, m[1].str());
    // Stored as TEXT, although the schema declares the column BLOB.
    EXPECT_EQ(auth->pool->query_scalar<std::string>("SELECT typeof(salt) FROM users"), "text");

    SessionKey key = verify_password_hash(*auth, "Passw0rdX");
    // The returned key equals a fresh derivation from the password and the stored salt text; a
    // one-letter case change fails.
    EXPECT_EQ(hex(key), hex(derive_session_key("Passw0rdX", bytes_of(salt_text))));
    EXPECT_EQ(test::error_text([&] { verify_password_hash(*auth, "Passw0rdx"); }),
              "Authentication error: Invalid password");

    // A second set is refused, and the stored hash stays as it was.
    EXPECT_EQ(test::error_text([&] { auth->set_master_password("Other0ne!"); }),
              "Authentication error: Master password already exists");
    EXPECT_EQ(fetch_master_user(*auth->pool)->password_hash, user->password_hash);

    // The same password in a second profile gets its own salt, so the hash and the derived key
    // both differ.
    auto twin = new_profile("b");
    twin->set_master_password("Passw0rdX");
    auto twin_user = fetch_master_user(*twin->pool);
    EXPECT_NE(twin_user->salt, user->salt);
    EXPECT_NE(twin_user->password_hash, user->password_hash);
    EXPECT_NE(hex(verify_password_hash(*twin, "Passw0rdX")), hex(key));
}

TEST_F(MasterPasswordTest, PolicyNamesTheFirstRuleBroken) {
    struct Case {
        const char* password;
        const char* text;  // nullptr: accepted
    } cases[] = {
        {"Abcdefg1", nullptr},
        {"Äbcdefg²", nullptr},
        {"ΩmegaXy½", nullptr},
        {"Abc defg 1 ", nullptr},
        {"abcdefg1", "Password must contain at least one uppercase letter (A-Z)"},
        {"ABCDEFG1", "Password must contain at least one lowercase letter (a-z)"},
        {"Abcdefgh", "Password must contain at least one number (0-9)"},
        {"ab1", "Password must be at least 8 characters"},
        {"", "Password must be at least 8 characters"},
        {"Äöüßéàç1", nullptr},
        {"Äöüßéà1", "Password must be at least 8 characters"},  // 7 characters, 13 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // Rules are checked in order: length in characters, then uppercase, lowercase, number.
        // "ab1" breaks three rules and only length is named. Non-ASCII letters and digits count:
        // "Äbcdefg²" has no ASCII digit and passes. "Äöüßéà1" is 13 bytes but 7 characters and
        // fails. error_text gives "no error" when nothing is thrown.
        std::string got = test::error_text([&] { check_password_policy(c.password); });
        EXPECT_EQ(got, c.text ? std::string("Invalid input: ") + c.text : "no error");
    }
}

TEST_F(MasterPasswordTest, VerificationFollowsTheStoredHashAndRefusesWhatItCannotUse) {
    const std::string pw = "Passw0rdX";
    const std::uint8_t salt16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Hashes pw with the reference library: time cost t, memory m in KiB, one lane, the fixed
    // 16-byte salt, 32-byte output. It returns the encoded PHC string, and asserts the call
    // succeeded.
    auto encoded = [&](argon2_type type, std::uint32_t version, std::uint32_t t, std::uint32_t m) {
        char out[256];
        EXPECT_EQ(argon2_hash(t, m, 1, pw.data(), pw.size(), salt16, 16, nullptr, 32, out, sizeof out, type, version),
                  ARGON2_OK);
        return std::string(out);
    };
    // Other variants, versions and costs written by other tools verify too.
    for (std::string phc : {encoded(Argon2_i, ARGON2_VERSION_13, 3, 4096), encoded(Argon2_d, ARGON2_VERSION_13, 1, 8),
                            encoded(Argon2_id, ARGON2_VERSION_10, 2, 1024)}) {
        SCOPED_TRACE(phc);
        auto auth = profile_with_row(phc, "AARBQzMONluMUJxQMD0THd");
        EXPECT_EQ(hex(verify_password_hash(*auth, pw)),
                  "ef2fab7265d8dca3c62e0c1d92f500c60ad7e23e1d514c2ddaa969f4af633369");
        EXPECT_EQ(test::error_text([&] { verify_password_hash(*auth, "wrong"); }),
                  "Authentication error: Invalid password");
    }

    // A valid argon2id hash with the default costs; tail keeps everything from "$m=" on, so the
    // variants below change only the prefix.
    const std::string good = encoded(Argon2_id, ARGON2_VERSION_13, 2, 19456);
    const std::string tail = good.substr(good.find("$m="));  // "$m=...,t=..,p=..$salt$hash"
    struct Case {
        std::string hash;
        std::string salt;
        std::string text;
    } cases[] = {
        {"not a hash", "AARBQzMONluMUJxQMD0THd",
         "Authentication error: Invalid password hash: password hash string must begin with '$'"},
        {"$Argon2id$v=19" + tail, "AARBQzMONluMUJxQMD0THd",
         "Authentication error: Invalid password hash: invalid algorithm identifier"},
        {"$argon2id$v=19" + tail + "$extra", "AARBQzMONluMUJxQMD0THd",
         "Authentication error: Invalid password hash: too many fields"},
        {"$scrypt$v=19" + tail, "AARBQzMONluMUJxQMD0THd", "Authentication error: Invalid password"},
        {"$argon2id$v=18" + tail, "AARBQzMONluMUJxQMD0THd", "Authentication error: Invalid password"},
        {"$argon2id$v=19$m=4194304,t=2,p=1" + tail.substr(tail.find('$', 1)), "AARBQzMONluMUJxQMD0THd",
         "Authentication error: Invalid password"},  // 4 GiB is refused without trying
        {"$argon2id$v=19$m=19456,t=2,p=1", "AARBQzMONluMUJxQMD0THd", "Authentication error: Invalid password"},
        {good.substr(0, good.size() - 10) + "\xC3\xA4" + good.substr(good.size() - 8), "AARBQzMONluMUJxQMD0THd",
         "Authentication error: Invalid password hash: invalid hash output"},  // no Base64 beyond ASCII
        {good, std::string(49, 'x'), "Authentication error: Invalid salt: salt too long"},
        {good, "short", "Authentication error: Failed to derive key: Salt is too short"},
    };
    // Strings that fail to parse report the parser's reason. Well-formed but unusable ones (other
    // algorithm, version 18, 4 GiB memory, no hash part) read as a wrong password. A 49-character
    // salt is too long before derivation, and "short" is refused by the derivation itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hash);
        auto auth = profile_with_row(c.hash, c.salt);
        EXPECT_EQ(test::error_text([&] { verify_password_hash(*auth, pw); }), c.text);
    }
    // A profile with no users row.
    EXPECT_EQ(test::error_text([&] { verify_password_hash(*new_profile("empty"), pw); }),
              "Authentication error: No master password set");
}

}  // namespace
}  // namespace k5
