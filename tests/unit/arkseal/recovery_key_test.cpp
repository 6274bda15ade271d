/*
 * Tests the recovery key text. A 32-byte secret becomes a 60-character key of 52 data characters
 * and 8 checksum characters, displayed as 15 groups of four joined by dashes, 74 characters in
 * all. Known vectors pin the encoding, random secrets check encode, format and parse against each
 * other, and a table fixes which inputs parse, which fail the checksum and which fail outright.
 */
#include "arkseal/recovery_key.hpp"

#include <gtest/gtest.h>

#include "arkseal/arkseal_error.hpp"

namespace k5::arkseal {
namespace {

// Fills all 32 bytes from a function of the index, so a captureless lambda can describe each
// vector.
RecoverySecret secret_of(std::uint8_t (*byte)(int)) {
    RecoverySecret s;
    for (int i = 0; i < 32; ++i) s.bytes[i] = byte(i);
    return s;
}

TEST(RecoveryKey, KnownVectors) {
    EXPECT_EQ(encode_recovery_key(secret_of([](int) -> std::uint8_t { return 0; })).view(),
              "0000000000000000000000000000000000000000000000000000FY3HA5GD");
    EXPECT_EQ(encode_recovery_key(secret_of([](int) -> std::uint8_t { return 0xFF; })).view(),
              "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZGEY9PMAT9");
    EXPECT_EQ(encode_recovery_key(secret_of([](int i) -> std::uint8_t { return static_cast<std::uint8_t>(i); })).view(),
              "000G40R40M30E209185GR38E1W8124GK2GAHC5RR34D1P70X3RFG2V9MWNJQ");
    // 60 characters make 15 groups of four, and adding 14 dashes gives 74.
    EXPECT_EQ(format_recovery_key("0000000000000000000000000000000000000000000000000000FY3HA5GD").view(),
              "0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-0000-FY3H-A5GD");
}

TEST(RecoveryKey, RandomSecretsSurviveDisplayAndParse) {
    for (int round = 0; round < 200; ++round) {
        RecoverySecret s;
        // std::rand is not seeded here, so the same 200 secrets are drawn on every run.
        for (auto& b : s.bytes) b = static_cast<std::uint8_t>(std::rand());
        std::string key(encode_recovery_key(s).view());
        ASSERT_EQ(key.size(), 60u);
        EXPECT_EQ(recovery_key_checksum(key.substr(0, 52)), key.substr(52));
        std::string shown(format_recovery_key(key).view());
        ASSERT_EQ(shown.size(), 74u);
        EXPECT_EQ(parse_recovery_key(shown).bytes, s.bytes);
    }
}

TEST(RecoveryKey, ParsingTable) {
    RecoverySecret s = secret_of([](int i) -> std::uint8_t { return static_cast<std::uint8_t>(i * 7 + 3); });
    const std::string key(encode_recovery_key(s).view());
    const std::string shown(format_recovery_key(key).view());
    std::string lower = shown;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Dashes in unusual places, one of them doubled, still parse, so dashes are removed wherever
    // they stand.
    std::string moved_dashes = key.substr(0, 7) + "-" + key.substr(7, 30) + "--" + key.substr(37);
    auto change = [&](std::size_t at, char to) {
        std::string k = key;
        // If the character already equals the target, '1' or '2' is used instead, so the key
        // always changes at that position.
        k[at] = k[at] == to ? (to == '1' ? '2' : '1') : to;
        return k;
    };
    std::string zero_as_o = key;
    std::string one_as_i = key;
    // Only the first '0' and the first '1' become look-alike letters. These cases are added only
    // if the key contains such a digit.
    for (auto& c : zero_as_o)
        if (c == '0') {
            c = 'O';
            break;
        }
    for (auto& c : one_as_i)
        if (c == '1') {
            c = 'I';
            break;
        }

    struct Case {
        std::string text;
        const char* outcome;  // "ok" or the error text
    };
    const char* mismatch = "Invalid Recovery Key: checksum mismatch (likely typo)";
    const char* failed = "Invalid Recovery Key (decryption failed)";
    // Whitespace, a missing or extra character and non-ASCII text fail outright. A single changed
    // character at a data position (0, 51) or a checksum position (52, 59) gets as far as the
    // checksum and fails there.
    std::vector<Case> cases = {
        {shown, "ok"},
        {key, "ok"},
        {lower, "ok"},
        {moved_dashes, "ok"},
        {shown + "\n", failed},
        {" " + shown, failed},
        {key.substr(0, 30) + " " + key.substr(30), failed},
        {key.substr(1), failed},
        {key + "0", failed},
        {key.substr(0, 59) + "\xC3\xA9", failed},
        {shown.substr(0, 4) + "\xE2\x80\x93" + shown.substr(5), failed},  // an en dash is not removed
        {change(0, 'X'), mismatch},
        {change(51, '7'), mismatch},
        {change(52, 'Z'), mismatch},
        {change(59, '0'), mismatch},
    };
    if (zero_as_o != key) cases.push_back({zero_as_o, mismatch});
    if (one_as_i != key) cases.push_back({one_as_i, mismatch});
    // Each case either parses to the original secret with outcome "ok" or throws exactly its
    // outcome text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            RecoverySecret got = parse_recovery_key(c.text);
            EXPECT_STREQ(c.outcome, "ok");
            EXPECT_EQ(got.bytes, s.bytes);
        } catch (const ArksealError& e) {
            EXPECT_STREQ(c.outcome, e.what());
        }
    }
}

TEST(RecoveryKey, LetterOutsideAlphabetWithMatchingChecksumIsRefused) {
    // "U" is not a key character; with its checksum computed, only the alphabet check can catch it.
    std::string data(52, '0');
    data[10] = 'U';
    try {
        parse_recovery_key(data + recovery_key_checksum(data));
        FAIL() << "accepted";
    } catch (const ArksealError& e) {
        // The refusal is classed as a failed decryption, not as a checksum mismatch.
        EXPECT_EQ(e.kind(), ArksealErrorKind::DecryptionFailed);
    }
}

}  // namespace
}  // namespace k5::arkseal
