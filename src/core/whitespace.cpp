/*
 * Recognises Unicode white space in UTF-8 by matching the bytes of each listed character, then
 * trims and splits text with it. Both callers walk forward from the start because a match is found
 * from its first byte; other bytes are stepped over one at a time, which is enough since no
 * continuation byte begins a match.
 */
#include "core/whitespace.hpp"

namespace k5 {

std::size_t unicode_whitespace_at(std::string_view s, std::size_t pos) {
    // Past the end b gives 0, which matches no pattern, so a character cut short by the end is not
    // white space and nothing is read out of range.
    auto b = [&](std::size_t k) { return pos + k < s.size() ? static_cast<unsigned char>(s[pos + k]) : 0u; };
    if (pos >= s.size()) return 0;
    unsigned c = b(0);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;    // U+1680
    if (c == 0xE2 && b(1) == 0x80) {
        unsigned t = b(2);
        if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    // Walks forward only: a white-space character can be recognised from its first byte, not its last.
    std::size_t begin = std::string_view::npos, end = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t ws = unicode_whitespace_at(text, i)) {
            i += ws;
            continue;
        }
        if (begin == std::string_view::npos) begin = i;
        end = ++i;
    }
    // "\xC2\xA0ab " gives begin 2 and end 4, so "ab"; text that is empty or all white space gives
    // an empty view.
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin, end - begin);
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t i = 0, start = 0;
    bool in_field = false;
    while (i < text.size()) {
        std::size_t ws = unicode_whitespace_at(text, i);
        if (ws) {
            if (in_field) fields.push_back(text.substr(start, i - start));
            in_field = false;
            i += ws;
        } else {
            if (!in_field) start = i;
            in_field = true;
            ++i;
        }
    }
    // A field running to the end of the text is pushed here; "  a\xE3\x80\x80bc " yields "a" and
    // "bc".
    if (in_field) fields.push_back(text.substr(start));
    return fields;
}

}  // namespace k5
