#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// Standard alphabet, "=" padding (the vault's stored form of sealed values).
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Canonical standard Base64 only: alphabet characters, padded to a multiple of four with "=", unused low
// bits zero, no white space. The empty text decodes to no bytes. Anything else: nullopt.
std::optional<std::vector<std::uint8_t>> base64_decode_canonical(std::string_view text);

// Standard alphabet without padding (salts and hashes in PHC strings).
std::string base64_encode_unpadded(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode_unpadded(std::string_view text);

}  // namespace k5
