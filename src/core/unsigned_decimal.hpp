#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace k5 {

// Digits only with one optional leading "+", no greater than `max`; nullopt for anything else (empty
// text, a sign alone, any other character, overflow).
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text, std::uint64_t max = UINT64_MAX);

}  // namespace k5
