/*
 * Builds a random password from the selected character classes, after dropping look-alike and
 * excluded characters, and rates it by entropy. generate_password joins every selected class into
 * one pool. It first draws each class's minimum from that class alone, then fills the rest from
 * the pool, then shuffles so the guaranteed characters can land anywhere. Every random index comes
 * from random_below, which readies libsodium on first use.
 */
#include "tools/password_gen.hpp"

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"

namespace k5 {

namespace {

constexpr std::string_view kUppercase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLowercase = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSymbols = "!@#$%^&*()_+-=[]{}|;:,.<>?";
constexpr std::string_view kExtraSymbols = "/~`'\"\\";
constexpr std::string_view kLookAlikes = "0OIl1";

// Uniform index below n from the system's secure random source.
std::size_t random_below(std::size_t n) {
    // The lambda runs once per process. If sodium_init fails it throws, the static stays
    // uninitialised, and the next call tries again.
    static const bool ready = [] {
        if (sodium_init() < 0) throw std::runtime_error("random source unavailable");
        return true;
    }();
    (void)ready;
    return randombytes_uniform(static_cast<std::uint32_t>(n));
}

std::string without(std::string_view set, std::string_view removed) {
    std::string out;
    for (char c : set)
        if (removed.find(c) == std::string_view::npos) out.push_back(c);
    return out;
}

struct CharacterClass {
    bool selected;
    std::string_view base;
    // False only for symbols, so the look-alike filter never touches them.
    bool look_alikes_apply;
    std::uint64_t minimum;
};

const char* password_strength(double entropy) {
    if (entropy >= 80) return "very-strong";
    if (entropy >= 60) return "strong";
    if (entropy >= 40) return "good";
    if (entropy >= 25) return "fair";
    return "weak";
}

}  // namespace

GeneratedPassword generate_password(const PasswordOptions& o) {
    if (o.length < 4) throw PlainError("Password length must be at least 4 characters");
    if (!o.uppercase && !o.lowercase && !o.numbers && !o.symbols)
        throw PlainError("At least one character type must be selected");

    const std::string symbols =
        o.all_characters ? std::string(kSymbols) + std::string(kExtraSymbols) : std::string(kSymbols);
    const CharacterClass classes[] = {
        {o.uppercase, kUppercase, true, o.min_uppercase},
        {o.lowercase, kLowercase, true, o.min_lowercase},
        {o.numbers, kDigits, true, o.min_numbers},
        {o.symbols, symbols, false, o.min_symbols},
    };
    // Either flag removes the same five characters, and only from letters and digits.
    const bool drop_look_alikes = o.easy_to_read || o.easy_to_say;

    std::string pool;
    std::vector<std::pair<std::string, std::uint64_t>> draws;  // what is left of each class, its minimum
    std::uint64_t drawn = 0;
    for (const auto& cls : classes) {
        if (!cls.selected) continue;
        std::string left =
            drop_look_alikes && cls.look_alikes_apply ? without(cls.base, kLookAlikes) : std::string(cls.base);
        left = without(left, o.exclude_chars);
        pool += left;
        if (left.empty()) continue;  // nothing to draw from: the minimum is dropped
        // Written as minimum > max - drawn rather than drawn + minimum > max, so a huge minimum
        // cannot wrap the sum. drawn never exceeds the maximum, so the subtraction cannot
        // underflow.
        if (cls.minimum > kMaxPasswordLength - drawn)
            throw PlainError("Password length must be at most " + std::to_string(kMaxPasswordLength) + " characters");
        drawn += cls.minimum;
        draws.emplace_back(std::move(left), cls.minimum);
    }
    if (pool.empty()) throw PlainError("No valid characters available for password generation");
    if (o.length > kMaxPasswordLength)
        throw PlainError("Password length must be at most " + std::to_string(kMaxPasswordLength) + " characters");

    SecretText password;
    for (const auto& [left, minimum] : draws)
        for (std::uint64_t i = 0; i < minimum; ++i) password.push_back(left[random_below(left.size())]);
    while (password.size() < o.length) password.push_back(pool[random_below(pool.size())]);
    char* chars = password.data();
    // Fisher–Yates shuffle: for i from the size down to 2, slot i-1 swaps with a uniform index
    // below i.
    for (std::size_t i = password.size(); i >= 2; --i) std::swap(chars[i - 1], chars[random_below(i)]);

    // Bits are the length times log2 of the pool size, with the minimums not counted. For example,
    // 16 characters from a 62-character pool give 16 × 5.95 ≈ 95.3, rated very-strong.
    const double entropy = static_cast<double>(o.length) * std::log2(static_cast<double>(pool.size()));
    return {std::move(password), password_strength(entropy), entropy};
}

}  // namespace k5
