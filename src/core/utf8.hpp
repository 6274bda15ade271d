#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace k5 {

bool is_valid_utf8(std::string_view bytes);
// Every ill-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Length of the longest prefix that ends on a character boundary; a trailing incomplete (but so far
// well-formed) sequence is left for the next read.
std::size_t utf8_complete_prefix(std::string_view bytes);

}  // namespace k5
