/*
 * Words the errors for the directory listing limits from each limit's own value, so the texts
 * follow any change to the caps.
 */
#include "remote/transfer/listing_limits.hpp"

#include "core/count_text.hpp"

namespace k5 {

std::string listing_entries_text(std::size_t cap) {
    return "Directory listing exceeds " + grouped_count(cap) + " entries";
}

std::string listing_bytes_text(std::size_t cap) {
    // Shifting by 20 gives whole MiB, rounded down: 64 << 20 bytes reads as 64.
    return "Directory listing exceeds " + std::to_string(cap >> 20) + " MiB";
}

std::string listing_time_text(std::chrono::milliseconds limit) {
    return "Directory listing took longer than " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace k5
