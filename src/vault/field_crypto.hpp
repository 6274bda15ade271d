#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "profile/active_profile.hpp"

namespace k5::vault {

// A secret text and its stored form: standard Base64 of nonce, ciphertext and tag under the session key of
// the profile that is active when the operation runs. Encryption throws AppError (Authentication without
// an open profile, Encryption from the cipher); decryption never fails, it falls back as described below.

// Absent or empty: none, without looking at the profile.
std::optional<std::string> encrypt_optional_field(const ActiveProfile& active, std::optional<std::string_view> value);
// The empty text is encrypted like any other.
std::string encrypt_field(const ActiveProfile& active, std::string_view value);

// NULL or empty: none. Not canonical Base64, or no open profile: the stored text. Fails to decrypt: none.
std::optional<std::string> decrypt_optional_field(const ActiveProfile& active, std::optional<std::string> stored);
// Any failure: the stored text.
std::string decrypt_field(const ActiveProfile& active, std::string stored);

}  // namespace k5::vault
