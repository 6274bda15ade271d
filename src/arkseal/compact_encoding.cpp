/*
 * Encodes and decodes the manifest's compact binary form. CompactWriter appends to its own byte
 * vector, while CompactReader walks a borrowed range with a cursor that each read advances, and
 * throws CompactDecodeError on any malformed or short input.
 */
#include "arkseal/compact_encoding.hpp"

#include "core/utf8.hpp"

namespace k5::arkseal {

void CompactWriter::uint(std::uint64_t v) {
    auto le = [&](std::uint64_t x, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    // Picks the smallest form that holds v: 250 stays one byte, while 300 (0x012C) becomes 251,
    // 0x2C, 0x01.
    if (v <= 250) {
        out_.push_back(static_cast<std::uint8_t>(v));
    } else if (v <= 0xFFFF) {
        out_.push_back(251);
        le(v, 2);
    } else if (v <= 0xFFFFFFFFull) {
        out_.push_back(252);
        le(v, 4);
    } else {
        out_.push_back(253);
        le(v, 8);
    }
}

void CompactWriter::text(std::string_view s) {
    uint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
}

std::uint8_t CompactReader::byte() {
    if (p_ == end_) throw CompactDecodeError("unexpected end of input");
    return *p_++;
}

// The length is checked before any byte is read, so short input throws and leaves the cursor
// unmoved; bytes are then assembled least significant first.
std::uint64_t CompactReader::fixed(int bytes) {
    if (remaining() < static_cast<std::size_t>(bytes)) throw CompactDecodeError("unexpected end of input");
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(p_[i]) << (8 * i);
    p_ += bytes;
    return v;
}

std::uint64_t CompactReader::uint(std::uint64_t max, const char* type_name) {
    std::uint8_t marker = byte();
    std::uint64_t v;
    switch (marker) {
        case 251:
            v = fixed(2);
            break;
        case 252:
            v = fixed(4);
            break;
        case 253:
            v = fixed(8);
            break;
        case 254:
        case 255:
            throw CompactDecodeError("invalid integer marker byte " + std::to_string(marker));
        // Values 0 to 250 are their own marker. Wider forms are accepted even when a shorter one
        // would fit, so 251, 5, 0 reads as 5.
        default:
            v = marker;
    }
    if (v > max) throw CompactDecodeError("integer " + std::to_string(v) + " does not fit in " + type_name);
    return v;
}

std::string CompactReader::text() {
    std::uint64_t len = u64();
    // The length is compared with the remaining bytes before the copy, so a length larger than the
    // input throws instead of reading past the end.
    if (len > remaining()) throw CompactDecodeError("unexpected end of input");
    std::string s(reinterpret_cast<const char*>(p_), static_cast<std::size_t>(len));
    p_ += len;
    if (!is_valid_utf8(s)) throw CompactDecodeError("text is not valid UTF-8");
    return s;
}

bool CompactReader::boolean() {
    std::uint8_t b = byte();
    if (b > 1) throw CompactDecodeError("invalid bool value " + std::to_string(b));
    return b == 1;
}

bool CompactReader::tag() {
    std::uint8_t b = byte();
    if (b > 1) throw CompactDecodeError("invalid option tag " + std::to_string(b));
    return b == 1;
}

}  // namespace k5::arkseal
