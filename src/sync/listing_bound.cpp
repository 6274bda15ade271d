/*
 * Tracks one listing's pages, entries and deadline, throwing a back-end error naming the listing
 * once a limit is passed.
 */
#include "sync/listing_bound.hpp"

#include "core/count_text.hpp"
#include "sync/backend.hpp"

namespace k5::sync {

// The 120 s count from construction and are checked only in page().
ListingBound::ListingBound(std::string what)
    : what_(std::move(what)), end_by_(std::chrono::steady_clock::now() + kMaxListingTime) {}

void ListingBound::page() {
    // Incremented first, so page 1,001 throws.
    if (++pages_ > kMaxListingPages)
        throw backend_error(what_ + " goes on past " + grouped_count(kMaxListingPages) + " pages");
    if (std::chrono::steady_clock::now() > end_by_)
        throw backend_error(what_ + " took longer than " + std::to_string(kMaxListingTime.count()) + " s");
}

void ListingBound::entries(std::size_t n) {
    entries_ += n;
    if (entries_ > kMaxListedObjects)
        throw backend_error(what_ + " has more than " + grouped_count(kMaxListedObjects) + " entries");
}

}  // namespace k5::sync
