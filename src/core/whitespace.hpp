#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace k5 {

// Byte length of the Unicode White_Space character that starts at text[pos], 0 when there is none.
std::size_t unicode_whitespace_at(std::string_view text, std::size_t pos);

// `text` without the Unicode white space at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

// Fields of UTF-8 text separated by runs of Unicode white space; the ends yield no empty field.
// The views point into `text`.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace k5
