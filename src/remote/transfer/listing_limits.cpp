#include "remote/transfer/listing_limits.hpp"

namespace k5 {

namespace {
// "100,000" for 100000.
std::string with_commas(std::size_t n) {
    std::string digits = std::to_string(n);
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}
}  // namespace

std::string listing_entries_text(std::size_t cap) {
    return "Directory listing exceeds " + with_commas(cap) + " entries";
}

std::string listing_bytes_text(std::size_t cap) {
    return "Directory listing exceeds " + std::to_string(cap >> 20) + " MiB";
}

std::string listing_time_text(std::chrono::milliseconds limit) {
    return "Directory listing took longer than " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

}  // namespace k5
