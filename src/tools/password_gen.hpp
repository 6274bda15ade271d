#pragma once
#include <cstdint>
#include <string>

#include "core/secret.hpp"

namespace k5 {

struct PasswordOptions {
    std::uint64_t length = 0;
    bool uppercase = false;
    bool lowercase = false;
    bool numbers = false;
    bool symbols = false;
    bool easy_to_read = false;
    bool easy_to_say = false;
    bool all_characters = false;
    std::string exclude_chars;
    std::uint64_t min_uppercase = 0;
    std::uint64_t min_lowercase = 0;
    std::uint64_t min_numbers = 0;
    std::uint64_t min_symbols = 0;
};

struct GeneratedPassword {
    SecretText password;
    std::string strength;  // "weak", "fair", "good", "strong" or "very-strong"
    double entropy = 0;
};

// Longest password we build; anything above is refused rather than allocated.
inline constexpr std::uint64_t kMaxPasswordLength = 1u << 20;

// Throws PlainError with the user-facing text when the options cannot give a password.
GeneratedPassword generate_password(const PasswordOptions& options);

}  // namespace k5
