#pragma once
// What one directory listing may hold and how long it may take, whatever carries it (SFTP or a command on
// an exec channel), and the texts that name each limit.
#include <chrono>
#include <cstddef>
#include <string>

namespace k5 {

inline constexpr std::size_t kListingEntryCap = 100'000;
inline constexpr std::size_t kListingByteCap = 64u << 20;
inline constexpr std::chrono::milliseconds kListingTime{60'000};

// "Directory listing exceeds 100,000 entries"
std::string listing_entries_text(std::size_t cap = kListingEntryCap);
// "Directory listing exceeds 64 MiB"
std::string listing_bytes_text(std::size_t cap = kListingByteCap);
// "Directory listing took longer than 60 s"
std::string listing_time_text(std::chrono::milliseconds limit = kListingTime);

}  // namespace k5
