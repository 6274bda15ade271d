#pragma once
// A speed limit shared by every transfer to or from one server: a token bucket holding at most a quarter
// of a second's worth, so a transfer that starts never bursts far past the limit.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace k5 {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    // 0: no limit.
    void set_rate(std::uint64_t bytes_per_second);
    // Counts `bytes` against the limit, waiting until they fit; returns at once when there is no limit or
    // the stop is asked for.
    void take(std::uint64_t bytes, std::stop_token stop);

private:
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::uint64_t rate_ = 0;
    double tokens_ = 0;
    Clock::time_point filled_ = Clock::now();
};

}  // namespace k5
