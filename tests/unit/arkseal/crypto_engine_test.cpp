/*
 * Checks the key hierarchy and the chunk cipher against fixed vectors and against misuse. A secret
 * and salt derive the key-encryption key, which wraps the data key; the data key and a stream
 * label derive a nonce prefix; ChunkCipher then seals chunks in sequence, each with a last flag.
 * decrypt_chunk opens a chunk only at the position, last flag and prefix it was sealed with, and
 * reports the byte offset it is given in its error text. A chunk that fails leaves the cipher's
 * counter where it was.
 */
#include "arkseal/crypto_engine.hpp"

#include <gtest/gtest.h>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/format_labels.hpp"

namespace k5::arkseal {
namespace {

// Lowercase hex, high nibble first, two characters per byte.
template <class Bytes>
std::string hex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

// Fills N bytes with from, from + 1 and so on, wrapping modulo 256.
template <std::size_t N>
std::array<std::uint8_t, N> counting(std::uint8_t from) {
    std::array<std::uint8_t, N> a;
    for (std::size_t i = 0; i < N; ++i) a[i] = static_cast<std::uint8_t>(from + i);
    return a;
}

// Values computed independently (Python's cryptography package and libsodium) for our four labels.
TEST(CryptoEngine, KeyHierarchyVectors) {
    RecoverySecret secret;
    secret.bytes = counting<32>(0x00);
    Key32 dek;
    dek.bytes = counting<32>(0x40);
    const auto salt = counting<16>(0xa0);
    const auto wrap_nonce = counting<24>(0x80);

    Key32 kek = derive_kek(secret, salt);
    EXPECT_EQ(hex(kek.bytes), "288997e9796cff70479a05f0071d9a93f4e83b40096e7f686b72986b702dda73");
    WrappedKey w = wrap_data_key(kek, dek, wrap_nonce);
    EXPECT_EQ(hex(w.wrapped_dek), "0654112ab5e6c3c1f2fcfbed6d8512225430ee8f7ca7eb7b83e0328707f560cc");
    EXPECT_EQ(hex(w.tag), "9b96f5fc553147504dfc8bcd68cafee5");
    // Unwrapping with the same key-encryption key and nonce returns the original data key.
    EXPECT_EQ(unwrap_data_key(kek, w, wrap_nonce).bytes, dek.bytes);

    NoncePrefix meta = derive_nonce_prefix(dek, kMetadataStreamLabel);
    NoncePrefix content = derive_nonce_prefix(dek, kContentStreamLabel);
    EXPECT_EQ(hex(meta), "832637b389c8f00c4abbe6f7ee54ff92f5a6ea4b");
    EXPECT_EQ(hex(content), "cdb5cb3951bc06e090483fb4916b037a03fd9b99");

    // Each call uses a fresh cipher, so all three are its first chunk. An empty chunk seals to a
    // 16-byte tag alone (32 hex characters), the last flag changes that tag, and five plaintext
    // bytes give 21 bytes.
    EXPECT_EQ(hex(ChunkCipher(dek, content).encrypt_chunk({}, true)), "8523992d27170f0d44a534649d091ab6");
    EXPECT_EQ(hex(ChunkCipher(dek, content).encrypt_chunk({}, false)), "4eea9faeec2b2c3c2a96676bdac855ed");
    EXPECT_EQ(hex(ChunkCipher(dek, content).encrypt_chunk({'h', 'e', 'l', 'l', 'o'}, true)),
              "14bd918ca95ee816aeae6279744908a9f0198bdc75");
}

// A key other than the wrapping key and a single flipped wrapped byte must both fail; the second
// is checked for the DecryptionFailed kind.
TEST(CryptoEngine, WrongKekOrTamperedWrapIsDecryptionFailed) {
    Key32 kek, other, dek;
    kek.bytes = counting<32>(1);
    other.bytes = counting<32>(2);
    dek.bytes = counting<32>(3);
    auto nonce = counting<24>(4);
    WrappedKey w = wrap_data_key(kek, dek, nonce);
    EXPECT_THROW(unwrap_data_key(other, w, nonce), ArksealError);
    w.wrapped_dek[5] ^= 1;
    try {
        unwrap_data_key(kek, w, nonce);
        FAIL();
    } catch (const ArksealError& e) {
        EXPECT_EQ(e.kind(), ArksealErrorKind::DecryptionFailed);
    }
}

TEST(CryptoEngine, ChunksOpenOnlyInTheirPlaceAndWithTheirLastFlag) {
    Key32 dek;
    dek.bytes = counting<32>(9);
    NoncePrefix prefix = derive_nonce_prefix(dek, kContentStreamLabel);
    ChunkCipher writer(dek, prefix);
    // The writer's counter advances with each chunk, so c0 is sealed first and c1 second.
    auto c0 = writer.encrypt_chunk({1, 2, 3}, false);
    auto c1 = writer.encrypt_chunk({4, 5}, true);

    ChunkCipher in_order(dek, prefix);
    // A second cipher with the same key and prefix opens them in the same order; the offset
    // argument of 0 plays no part in opening.
    EXPECT_EQ(in_order.decrypt_chunk(c0, false, 0), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(in_order.decrypt_chunk(c1, true, 0), (std::vector<std::uint8_t>{4, 5}));

    // Each probe uses a fresh cipher, so the chunk is tried as the first of its stream.
    auto corrupted_at = [&](const std::vector<std::uint8_t>& c, bool last, std::uint64_t offset) {
        ChunkCipher r(dek, prefix);
        try {
            r.decrypt_chunk(c, last, offset);
            return std::string("opened");
        } catch (const ArksealError& e) {
            EXPECT_EQ(r.chunks_taken(), 0u);  // a failed chunk does not move the counter
            return std::string(e.what());
        }
    };
    // c1 was sealed second, so it does not open as the first.
    EXPECT_EQ(corrupted_at(c1, true, 777), "Container corrupted at byte offset 777");  // out of place
    EXPECT_EQ(corrupted_at(c0, true, 5), "Container corrupted at byte offset 5");      // wrong last flag
    EXPECT_EQ(corrupted_at({}, false, 0), "Container corrupted at byte offset 0");     // shorter than a tag
    EXPECT_EQ(
        corrupted_at(ChunkCipher(dek, derive_nonce_prefix(dek, kMetadataStreamLabel)).encrypt_chunk({1, 2, 3}, false),
                     false, 1),
        "Container corrupted at byte offset 1");  // the other stream's prefix
}

}  // namespace
}  // namespace k5::arkseal
