#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace k5 {

// A password hash in PHC string form: $<id>[$v=<version>][$<name>=<value>,...][$<salt>[$<hash>]].
// Salt and hash are in the standard Base64 alphabet without padding.
struct PhcString {
    std::string algorithm;
    std::optional<std::uint32_t> version;
    std::vector<std::pair<std::string, std::string>> params;
    std::optional<std::string> salt;                // as written (Base64 text)
    std::optional<std::vector<std::uint8_t>> hash;  // decoded

    // Throws PhcError with a short description when the text is not a PHC string.
    static PhcString parse(std::string_view text);
    const std::string* param(std::string_view name) const;
};

class PhcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace k5
