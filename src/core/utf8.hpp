#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k5 {

bool is_valid_utf8(std::string_view bytes);
// Why `bytes` is not UTF-8, in the usual words: "invalid utf-8 sequence of {n} bytes from index {i}" (the
// n bytes at i can start no character) or "incomplete utf-8 byte sequence from index {i}" (the text ends
// inside a character); nullopt when it is.
std::optional<std::string> utf8_fault(std::string_view bytes);
// Every ill-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Length of the longest prefix that ends on a character boundary; a trailing incomplete (but so far
// well-formed) sequence is left for the next read.
std::size_t utf8_complete_prefix(std::string_view bytes);
// Appends the code point `c` (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, std::uint32_t c);

}  // namespace k5
