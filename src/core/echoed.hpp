#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace k5 {

// How much of a caller's or peer's text an error or a log line repeats.
inline constexpr std::size_t kEchoedChars = 200;

// `text` as an error or a log line may repeat it: its first 200 characters (UTF-8 characters, never cut
// inside one), followed by "…" when there was more. A 16 MiB id must not come back whole.
std::string echoed(std::string_view text);

}  // namespace k5
