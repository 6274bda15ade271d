#pragma once
// What one listing of a back-end may hold and take: a server that never stops paging, or answers with
// millions of entries, ends the run with an error that names the limit ("Sync back-end: the S3 listing has
// more than 100,000 objects", "... goes on past 1,000 pages", "... took longer than 120 s").
#include <chrono>
#include <cstddef>
#include <string>

namespace k5::sync {

inline constexpr std::size_t kMaxListedObjects = 100'000;
inline constexpr std::size_t kMaxListingPages = 1'000;
inline constexpr std::size_t kMaxListingBytes = 32u << 20;  // one answer, read whole before it is parsed
inline constexpr std::chrono::seconds kMaxListingTime{120};

class ListingBound {
public:
    // `what` names the listing in errors: "the S3 listing".
    explicit ListingBound(std::string what);
    // One more page of the listing has come; throws past the page or time limit.
    void page();
    // `n` more entries; throws past the entry limit.
    void entries(std::size_t n);

private:
    std::string what_;
    std::chrono::steady_clock::time_point end_by_;
    std::size_t pages_ = 0;
    std::size_t entries_ = 0;
};

}  // namespace k5::sync
