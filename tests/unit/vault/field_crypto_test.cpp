#include "vault/field_crypto.hpp"

#include <gtest/gtest.h>

#include "profile/base64.hpp"
#include "support/error_text.hpp"
#include "vault_fixture.hpp"

namespace k5 {
namespace {

using vault::decrypt_field;
using vault::decrypt_optional_field;
using vault::encrypt_field;
using vault::encrypt_optional_field;

// Sealed under a key that is not the profile's.
std::string sealed_elsewhere(const std::string& plain) {
    CryptoService other;
    SessionKey key;
    key.bytes.fill(0x5a);
    other.set_session_key(std::move(key));
    return base64_encode(crypto::encrypt(other, plain));
}

TEST(FieldCrypto, AValueWrittenUnderAnotherKeyOrInClearReadsAsStoredOrNone) {
    test::VaultFixture v;
    const std::string pid = v.project("P");
    Json key = v.h.ok("create_vault_api_key", {{"input", {{"projectId", pid}, {"name", "k"}, {"keyValue", "v"}}}});
    const std::string id = key["id"];
    const CryptoService& own = *v.h.state->active_profile->get()->crypto_service;
    const std::string mine = base64_encode(crypto::encrypt(own, "secret"));
    const std::string foreign = sealed_elsewhere("secret");
    std::string altered = mine;
    altered[20] = altered[20] == 'A' ? 'B' : 'A';
    const std::string not_utf8 = base64_encode(crypto::encrypt(own, "\xff\xfe"));
    const std::string line_break = mine + "\n";

    // A stored form that is not canonical Base64 is answered as stored by both operations; one that is but
    // does not open is answered as stored in a required field and as null in an optional one.
    struct Case {
        const char* what;
        std::string stored;
        Json required;  // keyValue, through decrypt_field
        Json optional;  // notes, through decrypt_optional_field
    };
    const std::vector<Case> cases = {
        {"sealed by this profile", mine, "secret", "secret"},
        {"sealed under another key", foreign, foreign, nullptr},
        {"altered", altered, altered, nullptr},
        {"too short to be sealed", "QUJD", "QUJD", nullptr},
        {"sealed, not UTF-8", not_utf8, not_utf8, nullptr},
        {"empty", "", "", nullptr},
        {"clear text with a space", "hunter 2", "hunter 2", "hunter 2"},
        {"length not a multiple of four", "abc", "abc", "abc"},
        {"unused bits set", "QUJ=", "QUJ=", "QUJ="},
        {"a line break after it", line_break, line_break, line_break},
        {"bytes beyond ASCII (\"B\u00e4r\")", "B\xC3\xA4r", "B\xC3\xA4r", "B\xC3\xA4r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        v.pool().execute("UPDATE vault_api_keys SET key_value = ?, notes = ? WHERE id = ?", c.stored, c.stored, id);
        Json got = v.h.ok("get_vault_api_key", {{"id", id}});
        EXPECT_EQ(got["keyValue"], c.required);
        EXPECT_EQ(got["notes"], c.optional);
        EXPECT_EQ(v.h.ok("list_vault_api_keys", {{"projectId", pid}}), Json::array({got}));
    }
}

TEST(FieldCrypto, WithoutASessionKeyOrAnOpenProfile) {
    test::CommandHarness h;
    const ActiveProfile& active = *h.state->active_profile;
    Json meta =
        h.ok("create_profile", {{"displayName", "P"}, {"password", test::kVaultPassword}, {"migrateLegacy", false}});
    h.ok("authenticate", {{"password", test::kVaultPassword}});
    const std::string sealed = encrypt_field(active, "secret");
    EXPECT_EQ(decrypt_field(active, sealed), "secret");
    EXPECT_EQ(decrypt_optional_field(active, sealed), "secret");

    // No profile: nothing can be sealed, and a sealed value is answered as stored. An absent or empty
    // optional secret never looks for the profile.
    h.ok("logout");
    EXPECT_EQ(test::error_text([&] { encrypt_field(active, ""); }), "Authentication error: No active profile");
    EXPECT_EQ(test::error_text([&] { encrypt_optional_field(active, "x"); }),
              "Authentication error: No active profile");
    EXPECT_EQ(encrypt_optional_field(active, ""), std::nullopt);
    EXPECT_EQ(encrypt_optional_field(active, std::nullopt), std::nullopt);
    EXPECT_EQ(decrypt_field(active, sealed), sealed);
    EXPECT_EQ(decrypt_optional_field(active, sealed), sealed);
    EXPECT_EQ(h.fails("list_vault_projects"), "Authentication error: No active profile");

    // Open but locked: the cipher has no key.
    h.ok("load_profile", {{"id", meta["id"]}});
    EXPECT_EQ(test::error_text([&] { encrypt_field(active, ""); }), "Encryption error: No session key set");
    EXPECT_EQ(test::error_text([&] { encrypt_optional_field(active, "x"); }), "Encryption error: No session key set");
    EXPECT_EQ(encrypt_optional_field(active, ""), std::nullopt);
    EXPECT_EQ(decrypt_field(active, sealed), sealed);
    EXPECT_EQ(decrypt_optional_field(active, sealed), std::nullopt);
    EXPECT_EQ(decrypt_optional_field(active, std::string("not base64")), "not base64");
}

}  // namespace
}  // namespace k5
