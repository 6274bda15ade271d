#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace k5 {

// RFC 3339 in UTC: fraction only when non-zero (3, 6 or 9 digits), offset always "+00:00".
std::string rfc3339_utc(std::chrono::system_clock::time_point t);
std::string rfc3339_utc_now();
// "%Y-%m-%d %H:%M:%S" in UTC from whole seconds since the epoch.
std::string format_file_time(std::int64_t seconds);
// A time limit as an error names it: "15 s", or "300 ms" when not whole seconds.
std::string limit_text(std::chrono::milliseconds limit);

}  // namespace k5
