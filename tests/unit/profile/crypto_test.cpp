/*
 * Checks field encryption through crypto::encrypt and crypto::decrypt against a CryptoService that
 * holds a session key, then checks the Base64 helpers. A sealed value has 12 leading bytes that
 * change on every call, followed by the text and 16 more bytes. An empty text therefore seals to
 * 28 bytes. The tests pin that layout, the exact error text for each refusal, and that close()
 * leaves the service unable to take a key again. Each test builds its own service, and encrypt or
 * decrypt of 12 or more bytes needs a key set first.
 */
#include <gtest/gtest.h>

#include "profile/base64.hpp"
#include "profile/crypto_service.hpp"
#include "support/error_text.hpp"

namespace k5 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a session key with every byte equal to fill. Different fill values give different keys,
// which the wrong-key case relies on (1 seals, 2 tries to open).
SessionKey key_of(std::uint8_t fill) {
    SessionKey k;
    k.bytes.fill(fill);
    return k;
}

TEST(FieldEncryption, KnownAnswerForTheEmptyText) {
    CryptoService service;
    service.set_session_key(key_of(0));
    // The 12 leading zero bytes are the nonce part and the 16 pushed bytes follow it. decrypt must
    // split this exact input at byte 12 and give back the empty text.
    Bytes sealed(12, 0);
    for (std::uint8_t b :
         {0x53, 0x0f, 0x8a, 0xfb, 0xc7, 0x45, 0x36, 0xb9, 0xa9, 0x63, 0xb4, 0xf1, 0xc4, 0xcb, 0x73, 0x8b})
        sealed.push_back(b);
    EXPECT_EQ(crypto::decrypt(service, sealed).view(), "");
}

TEST(FieldEncryption, RoundTripsWithAFreshNonceEachTime) {
    CryptoService service;
    service.set_session_key(key_of(7));
    Bytes empty = crypto::encrypt(service, "");
    // 28 = 12 leading bytes + 16 bytes of overhead, with no text bytes.
    EXPECT_EQ(empty.size(), 28u);
    EXPECT_EQ(crypto::decrypt(service, empty).view(), "");

    // Mixes one-, two-, three- and four-byte UTF-8 sequences, so the size check below counts bytes
    // (text.size()), not characters.
    const std::string text = "pä$$wörd ✓ 🗝";
    Bytes a = crypto::encrypt(service, text);
    Bytes b = crypto::encrypt(service, text);
    EXPECT_EQ(a.size(), text.size() + 28);
    EXPECT_NE(a, b);
    // Only the first 12 bytes are compared: they differ between the two calls, yet both values
    // still open to the same text.
    EXPECT_NE(Bytes(a.begin(), a.begin() + 12), Bytes(b.begin(), b.begin() + 12));
    EXPECT_EQ(crypto::decrypt(service, a).view(), text);
    EXPECT_EQ(crypto::decrypt(service, b).view(), text);
}

TEST(FieldEncryption, RefusesWhatItCannotOpen) {
    CryptoService service;
    // Lengths under 12 are refused before the key is looked at; without a key everything else is refused.
    for (std::size_t n = 0; n < 12; ++n)
        EXPECT_EQ(test::error_text([&] { crypto::decrypt(service, Bytes(n)); }),
                  "Encryption error: Invalid ciphertext length");
    // 40 bytes passes the length check, so the missing key is what gets reported; encrypt fails
    // with the same text.
    EXPECT_EQ(test::error_text([&] { crypto::decrypt(service, Bytes(40)); }), "Encryption error: No session key set");
    EXPECT_EQ(test::error_text([&] { crypto::encrypt(service, "x"); }), "Encryption error: No session key set");

    service.set_session_key(key_of(1));
    // Lengths 12 to 27 pass the length check but are shorter than the 28 bytes an empty text seals
    // to, so they fail inside the AEAD step, not as a length error.
    for (std::size_t n = 12; n < 28; ++n)
        EXPECT_EQ(test::error_text([&] { crypto::decrypt(service, Bytes(n)); }),
                  "Encryption error: Decryption failed: aead::Error");

    Bytes sealed = crypto::encrypt(service, "secret");
    // Flipping one bit at any position, the leading 12 bytes included, must make opening fail; the
    // streamed index tells which byte slipped through.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes tampered = sealed;
        tampered[i] ^= 0x01;
        EXPECT_EQ(test::error_text([&] { crypto::decrypt(service, tampered); }),
                  "Encryption error: Decryption failed: aead::Error")
            << "byte " << i;
    }
    Bytes truncated(sealed.begin(), sealed.end() - 1);
    EXPECT_EQ(test::error_text([&] { crypto::decrypt(service, truncated); }),
              "Encryption error: Decryption failed: aead::Error");

    // A service keyed with fill 2 cannot open what the fill-1 key sealed.
    CryptoService other;
    other.set_session_key(key_of(2));
    EXPECT_EQ(test::error_text([&] { crypto::decrypt(other, sealed); }),
              "Encryption error: Decryption failed: aead::Error");

    // encrypt takes arbitrary bytes; only decrypt checks UTF-8, and it names index 2, where the
    // 0xff byte sits.
    Bytes not_text = crypto::encrypt(service, std::string_view("ok\xff", 3));
    EXPECT_EQ(test::error_text([&] { crypto::decrypt(service, not_text); }),
              "Encryption error: Invalid UTF-8: invalid utf-8 sequence from index 2");
}

TEST(FieldEncryption, ClosingWipesTheKeyForGood) {
    CryptoService service;
    // set_session_key returns true while the service is open; after close() it returns false and
    // leaves no key behind.
    EXPECT_TRUE(service.set_session_key(key_of(3)));
    Bytes sealed = crypto::encrypt(service, "x");
    service.close();
    EXPECT_FALSE(service.has_session_key());
    EXPECT_EQ(test::error_text([&] { crypto::decrypt(service, sealed); }), "Encryption error: No session key set");
    EXPECT_FALSE(service.set_session_key(key_of(3)));
    EXPECT_FALSE(service.has_session_key());
}

TEST(Base64, PaddedFormDecodesOnlyCanonicalText) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    } cases[] = {
        {"", std::string()},          {"QUJD", std::string("ABC")}, {"QUI=", std::string("AB")},
        {"QQ==", std::string("A")},   {"QR==", std::nullopt},  // unused bits set
        {"QQ=", std::nullopt},                                 // short padding
        {"QQ", std::nullopt},                                  // no padding
        {"QUJD\n", std::nullopt},                              // white space
        {" QUJD", std::nullopt},      {"QU JD", std::nullopt},      {"QUJD====", std::nullopt},
        {"QU-_", std::nullopt},                                      // URL alphabet
        {"plain text", std::nullopt}, {"B\xC3\xA4r", std::nullopt},  // "Bär": bytes beyond ASCII are no Base64 digits
        {"QUJ\xFF", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto got = base64_decode_canonical(c.text);
        if (!c.bytes) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes);
        }
    }
    // All 256 byte values exercise every Base64 digit, and 256 = 3·85 + 1 leaves one byte in the
    // last group, so the encoding ends in "==" and must decode back.
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    EXPECT_EQ(base64_decode_canonical(base64_encode(all)), all);
    // 28 bytes encode to ceil(28/3)·4 = 40 characters, the Base64 size of a sealed empty text.
    EXPECT_EQ(base64_encode(Bytes(28, 0)).size(), 40u);
    // Without padding, 16 bytes give 22 characters instead of 24.
    EXPECT_EQ(base64_encode_unpadded(Bytes(16, 0)), "AAAAAAAAAAAAAAAAAAAAAA");
    // The unpadded decoder also rejects bytes beyond ASCII.
    EXPECT_FALSE(base64_decode_unpadded("QUJ\xC3\xA4").has_value());
}

}  // namespace
}  // namespace k5
