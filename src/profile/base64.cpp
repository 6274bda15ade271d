#include "profile/base64.hpp"

#include <sodium.h>

namespace k5 {

namespace {

std::string encode(std::span<const std::uint8_t> bytes, int variant) {
    std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    out.pop_back();  // the terminating NUL
    return out;
}

// libsodium's decoder refuses stray characters (no ignore set), bad padding and non-zero unused bits, but
// reads every byte from 0x80 up as "/": those are refused here first.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text, int variant) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end, variant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::optional<std::vector<std::uint8_t>> base64_decode_canonical(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    return decode(text, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64_encode_unpadded(std::span<const std::uint8_t> bytes) {
    return encode(bytes, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
}

std::optional<std::vector<std::uint8_t>> base64_decode_unpadded(std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    return decode(text, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
}

}  // namespace k5
