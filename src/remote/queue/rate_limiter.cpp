/*
 * Meters bytes through a token bucket that refills at `rate_` bytes per second and holds at most a
 * quarter second's worth. `take()` draws from it under `lock_` and sleeps on `wake_` until the
 * rest has come in. `set_rate()` trims the bucket to the new cap.
 */
#include "remote/queue/rate_limiter.hpp"

#include <algorithm>

namespace k5 {

void RateLimiter::set_rate(std::uint64_t bytes_per_second) {
    std::lock_guard lock(lock_);
    rate_ = bytes_per_second;
    // A lower rate shrinks the cap at once; at 400 B/s, tokens above 100 are dropped.
    tokens_ = std::min(tokens_, static_cast<double>(rate_) / 4);
    wake_.notify_all();
}

void RateLimiter::take(std::uint64_t bytes, std::stop_token stop) {
    std::unique_lock lock(lock_);
    double owed = static_cast<double>(bytes);
    while (rate_ > 0 && !stop.stop_requested()) {
        auto now = Clock::now();
        double rate = static_cast<double>(rate_);
        // Refill by elapsed time, capped. At 1000 B/s, 0.1 s since the last fill adds 100 tokens,
        // never past 250.
        tokens_ = std::min(rate / 4, tokens_ + std::chrono::duration<double>(now - filled_).count() * rate);
        filled_ = now;
        double used = std::min(owed, std::max(tokens_, 0.0));
        tokens_ -= used;
        owed -= used;
        if (owed <= 0) return;
        // Sleeps until the rest (at most a quarter second's worth at a time) has come in.
        double wait = std::min(owed, rate / 4) / rate;
        // The predicate is always false, so only the timeout or the stop ends this wait; the loop
        // then refills and tries again.
        wake_.wait_for(lock, stop, std::chrono::duration<double>(wait), [] { return false; });
    }
}

}  // namespace k5
