#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/command_harness.hpp"

namespace k5 {
namespace {

const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kLower = "abcdefghijklmnopqrstuvwxyz";
const std::string kDigits = "0123456789";
const std::string kSymbols = "!@#$%^&*()_+-=[]{}|;:,.<>?";
const std::string kAllSymbols = kSymbols + "/~`'\"\\";
// The letter and digit sets without the look-alikes 0 O I l 1.
const std::string kUpperEasy = "ABCDEFGHJKLMNPQRSTUVWXYZ";
const std::string kLowerEasy = "abcdefghijkmnopqrstuvwxyz";
const std::string kDigitsEasy = "23456789";

// Every option off, nothing excluded, no minimums; `set` turns on what a case needs.
Json options(const Json& length, const Json& set = Json::object()) {
    Json o = {{"length", length},   {"uppercase", false},  {"lowercase", false}, {"numbers", false},
              {"symbols", false},   {"easyToRead", false}, {"easyToSay", false}, {"allCharacters", false},
              {"excludeChars", ""}, {"minUppercase", 0},   {"minLowercase", 0},  {"minNumbers", 0},
              {"minSymbols", 0}};
    for (const auto& [k, v] : set.items()) o[k] = v;
    return o;
}

std::size_t count_in(const std::string& text, const std::string& set) {
    std::size_t n = 0;
    for (char c : text) n += set.find(c) != std::string::npos;
    return n;
}

struct PasswordCase {
    const char* name;
    Json options;
    std::string pool;  // exactly the characters the rules allow, written out
    std::size_t size;  // characters in each answer
    double entropy;
    const char* strength;
    std::vector<std::pair<std::string, std::size_t>> at_least;  // characters of a set each answer holds
};

TEST(PasswordGenerate, AnswersFollowTheRules) {
    const std::string everything_easy = kUpperEasy + kLowerEasy + kDigitsEasy + kSymbols;
    const std::vector<PasswordCase> cases = {
        {"four digits", options(4, {{"numbers", true}}), kDigits, 4, 4 * std::log2(10.0), "weak", {}},
        {"32 symbols, length 4",
         options(4, {{"symbols", true}, {"allCharacters", true}}),
         kAllSymbols,
         4,
         20,
         "weak",
         {}},
        {"32 symbols, length 5",
         options(5, {{"symbols", true}, {"allCharacters", true}}),
         kAllSymbols,
         5,
         25,
         "fair",
         {}},
        {"32 symbols, length 8",
         options(8, {{"symbols", true}, {"allCharacters", true}}),
         kAllSymbols,
         8,
         40,
         "good",
         {}},
        {"32 symbols, length 12",
         options(12, {{"symbols", true}, {"allCharacters", true}}),
         kAllSymbols,
         12,
         60,
         "strong",
         {}},
        {"32 symbols, length 16",
         options(16, {{"symbols", true}, {"allCharacters", true}}),
         kAllSymbols,
         16,
         80,
         "very-strong",
         {}},
        {"every class, easy to read",
         options(
             30,
             {{"uppercase", true}, {"lowercase", true}, {"numbers", true}, {"symbols", true}, {"easyToRead", true}}),
         everything_easy,
         30,
         30 * std::log2(83.0),
         "very-strong",
         {}},
        {"easy to read and easy to say remove the same five",
         options(30, {{"uppercase", true},
                      {"lowercase", true},
                      {"numbers", true},
                      {"symbols", true},
                      {"easyToRead", true},
                      {"easyToSay", true}}),
         everything_easy,
         30,
         30 * std::log2(83.0),
         "very-strong",
         {}},
        {"easy to say leaves symbols alone",
         options(10, {{"symbols", true}, {"easyToSay", true}}),
         kSymbols,
         10,
         10 * std::log2(26.0),
         "good",
         {}},
        {"excluded characters, repeats and symbols included",
         options(10, {{"lowercase", true}, {"symbols", true}, {"excludeChars", "aaa!Z"}}),
         kLower.substr(1) + kSymbols.substr(1),
         10,
         10 * std::log2(50.0),
         "good",
         {}},
        {"all capitals excluded: their minimum is dropped",
         options(10, {{"uppercase", true}, {"lowercase", true}, {"excludeChars", kUpper}, {"minUppercase", 3}}),
         kLower,
         10,
         10 * std::log2(26.0),
         "good",
         {}},
        {"minimums beyond the length are all kept",
         options(8, {{"uppercase", true}, {"numbers", true}, {"minUppercase", 5}, {"minNumbers", 5}}),
         kUpper + kDigits,
         10,
         8 * std::log2(36.0),
         "good",
         {{kUpper, 5}, {kDigits, 5}}},
        {"minimums of every class",
         options(12, {{"uppercase", true},
                      {"lowercase", true},
                      {"numbers", true},
                      {"symbols", true},
                      {"minUppercase", 2},
                      {"minLowercase", 2},
                      {"minNumbers", 2},
                      {"minSymbols", 2}}),
         kUpper + kLower + kDigits + kSymbols,
         12,
         12 * std::log2(88.0),
         "strong",
         {{kUpper, 2}, {kLower, 2}, {kDigits, 2}, {kSymbols, 2}}},
        {"minimum of an unselected class is ignored",
         options(6, {{"numbers", true}, {"minUppercase", 50}}),
         kDigits,
         6,
         6 * std::log2(10.0),
         "weak",
         {}},
    };

    test::CommandHarness h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<char> seen;
        // Enough draws that every character of the pool shows up, so the pool is checked both ways.
        const std::size_t runs = 4000 / c.size + 1;
        for (std::size_t run = 0; run < runs; ++run) {
            Json answer = h.ok("password_generate", {{"options", c.options}});
            ASSERT_EQ(answer.size(), 3u);
            const std::string password = answer.at("password");
            ASSERT_EQ(password.size(), c.size) << password;
            for (const auto& [set, n] : c.at_least) ASSERT_GE(count_in(password, set), n) << password;
            EXPECT_DOUBLE_EQ(answer.at("entropy").get<double>(), c.entropy);
            EXPECT_EQ(answer.at("strength").get<std::string>(), c.strength);
            seen.insert(password.begin(), password.end());
        }
        EXPECT_EQ(std::string(seen.begin(), seen.end()), [&] {
            std::set<char> pool(c.pool.begin(), c.pool.end());
            return std::string(pool.begin(), pool.end());
        }());
    }
}

TEST(PasswordGenerate, AnswerKeysComeInOrder) {
    test::CommandHarness h;
    Json answer = h.ok("password_generate", {{"options", options(8, {{"lowercase", true}})}});
    std::vector<std::string> keys;
    for (const auto& [k, v] : answer.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"password", "strength", "entropy"}));
}

TEST(PasswordGenerate, MinimumDrawsAreShuffledIn) {
    test::CommandHarness h;
    std::set<bool> first_is_digit;
    for (int run = 0; run < 200 && first_is_digit.size() < 2; ++run) {
        Json answer =
            h.ok("password_generate",
                 {{"options",
                   options(8, {{"uppercase", true}, {"numbers", true}, {"minUppercase", 5}, {"minNumbers", 5}})}});
        const std::string password = answer.at("password");
        EXPECT_EQ(count_in(password, kUpper), 5u);
        EXPECT_EQ(count_in(password, kDigits), 5u);
        first_is_digit.insert(kDigits.find(password[0]) != std::string::npos);
    }
    EXPECT_EQ(first_is_digit.size(), 2u);
}

TEST(PasswordGenerate, RefusesWithTheRuleBroken) {
    const std::string prefix = "invalid args `options` for command `password_generate`: ";
    Json missing_min_symbols = options(8, {{"numbers", true}});
    missing_min_symbols.erase("minSymbols");
    const Json digits = options(8, {{"numbers", true}});
    Json as_array = Json::array();
    for (const auto& [k, v] : digits.items()) as_array.push_back(v);
    Json short_array = as_array;
    short_array.erase(short_array.size() - 1);

    const std::vector<std::pair<Json, std::string>> cases = {
        {options(3), "Password length must be at least 4 characters"},
        {options(3, {{"numbers", true}}), "Password length must be at least 4 characters"},
        {options(4), "At least one character type must be selected"},
        {options(4, {{"allCharacters", true}, {"easyToRead", true}}), "At least one character type must be selected"},
        {options(8, {{"numbers", true}, {"excludeChars", kDigits}, {"minNumbers", 2}}),
         "No valid characters available for password generation"},
        {options(8, {{"numbers", true}, {"easyToRead", true}, {"excludeChars", "98765432"}}),
         "No valid characters available for password generation"},
        {options(8, {{"uppercase", true}, {"symbols", true}, {"excludeChars", kUpper + kSymbols}}),
         "No valid characters available for password generation"},
        {options(1048577, {{"numbers", true}}), "Password length must be at most 1048576 characters"},
        {options(8, {{"numbers", true}, {"symbols", true}, {"minNumbers", 1u << 20}, {"minSymbols", 1}}),
         "Password length must be at most 1048576 characters"},
        {options(8, {{"numbers", true}, {"minNumbers", std::uint64_t(1) << 63}}),
         "Password length must be at most 1048576 characters"},
        {missing_min_symbols, prefix + "missing field `minSymbols`"},
        {options(8, {{"numbers", "true"}}), prefix + "invalid type: string \"true\", expected a boolean"},
        {options(-1, {{"numbers", true}}), prefix + "invalid value: integer `-1`, expected u64"},
        {options(8, {{"numbers", true}, {"minNumbers", 1.5}}),
         prefix + "invalid type: floating point `1.5`, expected u64"},
        {"x", prefix + "invalid type: string \"x\", expected struct PasswordOptions"},
        {short_array, prefix + "invalid length 12, expected struct PasswordOptions with 13 elements"},
    };
    test::CommandHarness h;
    for (const auto& [opts, text] : cases) {
        SCOPED_TRACE(opts.dump());
        EXPECT_EQ(h.fails("password_generate", {{"options", opts}}), text);
    }
    EXPECT_EQ(h.fails("password_generate", Json::object()),
              prefix + "command password_generate missing required key options");

    // The same record as an array of its values in order, and an object with a member too many, are read.
    EXPECT_EQ(h.ok("password_generate", {{"options", as_array}}).at("password").get<std::string>().size(), 8u);
    Json extra = options(8, {{"numbers", true}});
    extra["unknown"] = "ignored";
    EXPECT_EQ(h.ok("password_generate", {{"options", extra}}).at("password").get<std::string>().size(), 8u);
}

}  // namespace
}  // namespace k5
