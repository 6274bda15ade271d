/*
 * Turns a 32-byte recovery secret into 60 Crockford Base32 characters and back. The first 52
 * characters carry the bits and the last 8 are a BLAKE3 checksum of those 52. Encoding writes the
 * data characters, then appends the checksum. Parsing drops dashes, upper-cases letters, checks
 * the length and the checksum, and only then decodes the data. The key text is kept in Secret and
 * SecretText buffers throughout.
 */
#include "arkseal/recovery_key.hpp"

#include <blake3.h>
#include <sodium.h>

#include "arkseal/arkseal_error.hpp"

namespace k5::arkseal {

namespace {
constexpr std::size_t kDataChars = 52;
constexpr std::size_t kChecksumChars = 8;
// 256 bits need 52 five-bit characters (260 bits), and the last four of those bits are zero.
constexpr std::size_t kKeyChars = kDataChars + kChecksumChars;

int alphabet_value(char c) {
    auto pos = kKeyAlphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}
}  // namespace

std::string recovery_key_checksum(std::string_view text) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, text.data(), text.size());
    std::uint8_t digest[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    std::string out;
    // Shifting a byte right by 3 gives its top five bits, 0 to 31, which is exactly one alphabet
    // index.
    for (std::size_t i = 0; i < kChecksumChars; ++i) out += kKeyAlphabet[digest[i] >> 3];
    sodium_memzero(&hasher, sizeof hasher);
    return out;
}

SecretText encode_recovery_key(const RecoverySecret& secret) {
    SecretText out;
    // 256 bits and four zero bits, read five at a time, most significant first.
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::uint8_t byte : secret.bytes) {
        // acc is never masked: older bits fall off the top of the 32-bit word, and the "& 31"
        // below reads only the five bits wanted.
        acc = (acc << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out.push_back(kKeyAlphabet[(acc >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // After 32 bytes, 51 characters have used 255 bits, so bits is 1. Shifting left by 4 pads that
    // last bit into a full character.
    out.push_back(kKeyAlphabet[(acc << (5 - bits)) & 31]);  // the last bit and the four zero bits
    acc = 0;
    out.append(recovery_key_checksum(out.view()));
    return out;
}

SecretText format_recovery_key(std::string_view key) {
    SecretText out;
    // A 60-character key becomes 15 groups with 14 dashes.
    for (std::size_t i = 0; i < key.size(); i += 4) {
        if (i) out.push_back('-');
        out.append(key.substr(i, 4));
    }
    return out;
}

RecoverySecret parse_recovery_key(std::string_view text) {
    // The key characters, upper-cased and without dashes, held where they are wiped on every way out.
    Secret<kKeyChars> key;
    std::size_t length = 0;
    bool ascii = true;
    for (char c : text) {
        if (c == '-') continue;
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        // This throws as soon as a 61st character arrives, before it could be written past the
        // 60-byte buffer.
        if (length == kKeyChars) throw ArksealError::decryption_failed();
        // Only ASCII a to z are folded to upper case.
        key.bytes[length++] = static_cast<std::uint8_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    }
    if (length != kKeyChars || !ascii) throw ArksealError::decryption_failed();

    const std::string_view chars(reinterpret_cast<const char*>(key.data()), kKeyChars);
    const std::string_view data = chars.substr(0, kDataChars);
    // The checksum is compared over the raw characters before decoding. A character outside the
    // alphabet in the data part is therefore only caught below, when the checksum happens to
    // match.
    if (recovery_key_checksum(data) != chars.substr(kDataChars)) throw ArksealError::checksum_mismatch();

    RecoverySecret secret;
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t out = 0;
    for (char c : data) {
        int v = alphabet_value(c);
        if (v < 0) throw ArksealError::decryption_failed();
        acc = (acc << 5) | static_cast<std::uint32_t>(v);
        bits += 5;
        // 52 characters give 260 bits. The out limit keeps 32 bytes and drops the four trailing
        // zero bits. Each character adds 5 bits to fewer than 8, so at most one byte is due per
        // step.
        if (bits >= 8 && out < secret.size()) {
            secret.bytes[out++] = static_cast<std::uint8_t>(acc >> (bits - 8));
            bits -= 8;
        }
        // Masking keeps acc below 2^8, so shifting left by 5 never loses bits that are still
        // needed.
        acc &= (1u << bits) - 1;  // keep only the bits not yet emitted
    }
    acc = 0;
    return secret;
}

}  // namespace k5::arkseal
