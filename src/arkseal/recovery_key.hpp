#pragma once
#include <string>
#include <string_view>

#include "core/secret.hpp"

namespace k5::arkseal {

using RecoverySecret = Secret<32>;

// "0123456789ABCDEFGHJKMNPQRSTVWXYZ": Crockford's Base32 alphabet, without letters that pass for digits.
inline constexpr std::string_view kKeyAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// 52 characters carrying the secret's 256 bits (plus four zero bits), then the 8-character checksum.
SecretText encode_recovery_key(const RecoverySecret& secret);
// BLAKE3 of the text; the top five bits of each of the digest's first 8 bytes, as key characters.
std::string recovery_key_checksum(std::string_view text);
// Groups of four joined by "-".
SecretText format_recovery_key(std::string_view key);
// DecryptionFailed for a wrong length, non-ASCII or a character outside the alphabet; ChecksumMismatch
// when the last 8 characters are not the checksum of the first 52.
RecoverySecret parse_recovery_key(std::string_view text);

}  // namespace k5::arkseal
