/*
 * Counts only UTF-8 lead bytes and skips continuation bytes. It cuts just before the 201st
 * character and appends an ellipsis.
 */
#include "core/echoed.hpp"

namespace k5 {

std::string echoed(std::string_view text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (chars++ == kEchoedChars) return std::string(text.substr(0, i)) + "…";
    }
    return std::string(text);
}

}  // namespace k5
