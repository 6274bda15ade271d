/*
 * Checks, repairs and encodes UTF-8. sequence_length is the one decoder: each public reader steps
 * through the text with it and differs only in how it treats a sequence that is ill-formed (0) or
 * cut short by the end (negative). append_utf8 goes the other way, encoding one code point.
 */
#include "core/utf8.hpp"

namespace k5 {

namespace {
// Length of the well-formed sequence at s[i], 0 when ill-formed, or -(needed) when cut short by the end.
// When ill-formed, *bad_at (if given) is the offset of the first byte that does not fit.
int sequence_length(std::string_view s, std::size_t i, int* bad_at = nullptr) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    // The narrowed second-byte ranges are the standard UTF-8 limits: E0 and F0 exclude overlong
    // forms, ED excludes surrogates and F4 stops at U+10FFFF; lead bytes C0, C1, F5 to FF and lone
    // continuation bytes fall to the else branch.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c == 0xE0) {
        len = 3;
        lo = 0xA0;
    } else if (c >= 0xE1 && c <= 0xEC)
        len = 3;
    else if (c == 0xED) {
        len = 3;
        hi = 0x9F;
    } else if (c >= 0xEE && c <= 0xEF)
        len = 3;
    else if (c == 0xF0) {
        len = 4;
        lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
    else if (c == 0xF4) {
        len = 4;
        hi = 0x8F;
    } else {
        if (bad_at) *bad_at = 0;
        return 0;
    }
    for (int k = 1; k < len; ++k) {
        // Bytes that are present are checked before the end is noticed, so "\xE2\x41" at the end
        // is ill-formed with bad_at 1, while "\xE2\x82" at the end returns -2.
        if (i + k >= s.size()) return -k;  // cut short after k bytes
        unsigned char n = b(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (n < l || n > h) {
            if (bad_at) *bad_at = k;
            return 0;
        }
    }
    return len;
}
}  // namespace

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        int n = sequence_length(s, i);
        if (n <= 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> utf8_fault(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        int bad_at = 0;
        int n = sequence_length(s, i, &bad_at);
        if (n < 0) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        // A bad lead byte reports 1 byte; otherwise bad_at counts the bytes that did fit, so
        // "\xE2\x82\x41" reports 2 bytes from the index of \xE2.
        if (n == 0)
            return "invalid utf-8 sequence of " + std::to_string(bad_at == 0 ? 1 : bad_at) + " bytes from index " +
                   std::to_string(i);
        i += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        int n = sequence_length(s, i);
        if (n > 0) {
            out.append(s.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            // An incomplete tail (n < 0) gets one U+FFFD and ends the loop, since -n reaches the
            // end; an ill-formed sequence advances one byte, so "\xE2A" becomes U+FFFD followed by
            // "A".
            out += "\xEF\xBF\xBD";
            // skip the maximal valid prefix of the broken sequence, at least one byte
            i += n < 0 ? static_cast<std::size_t>(-n) : 1;
        }
    }
    return out;
}

std::size_t utf8_complete_prefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        int n = sequence_length(s, i);
        if (n < 0) return i;  // incomplete tail
        // Ill-formed bytes count as complete and stay in the prefix; only a cut-short sequence at
        // the end is held back, so "ab\xE2\x82" gives 2.
        i += n > 0 ? static_cast<std::size_t>(n) : 1;
    }
    return i;
}

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0|3 = 0xC3 here and 0x80|0x29 = 0xA9 below.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace k5
