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
            const std::size_t header_bytes = kHeader.size() + 1;
            if (auto direction = frame_of(c)) {
                const std::size_t in_chunk = i + 1 < header_bytes ? i + 1 : header_bytes;
                const std::size_t from_before = header_bytes - in_chunk;
                matched_ = 0;
                return ZmodemStart{*direction, i + 1 - in_chunk, std::string(kHeader.substr(0, from_before))};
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
