/*
 * Single-quotes text, and each inner quote becomes '\'' (close, escaped quote, reopen), so it's
 * gives 'it'\''s'.
 */
#include "core/shell_word.hpp"

namespace k5 {

std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace k5
