#include "remote/zmodem/zmodem_start.hpp"

#include <string_view>

namespace k5 {

namespace {

// ZPAD ZPAD ZDLE 'B' and the first digit of the frame type; the next digit says which frame it is.
constexpr std::string_view kHeader =
    "**\x18"
    "B0";

std::optional<ZmodemDirection> frame_of(std::uint8_t digit) {
    if (digit == '0') return ZmodemDirection::Download;  // ZRQINIT
    if (digit == '1') return ZmodemDirection::Upload;    // ZRINIT
    return std::nullopt;
}

}  // namespace

std::optional<ZmodemStart> ZmodemStartScanner::scan(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = bytes[i];
        if (matched_ == kHeader.size()) {
            if (auto direction = frame_of(c)) {
                const std::size_t header_bytes = kHeader.size() + 1, end = i + 1;
                matched_ = 0;
                return ZmodemStart{*direction, end > header_bytes ? end - header_bytes : 0};
            }
            matched_ = 0;
        }
        if (c == static_cast<std::uint8_t>(kHeader[matched_])) {
            ++matched_;
        } else if (c != '*') {
            matched_ = 0;
        } else if (matched_ != 2) {
            matched_ = 1;  // "***" still ends in the header's "**"
        }
    }
    return std::nullopt;
}

}  // namespace k5
