#pragma once
// When a connection should ask for new keys itself. A server asks after a byte or time limit of its own
// (asyncssh: 1 GiB sent or an hour), counted from the last exchange, and an exchange we start resets its
// count. So a long stream that can pause asks first, before those limits, at a moment nothing is on its
// way to us; an exchange the server starts in the middle of the stream is taken as well.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace k5 {

struct KeyRenewalLimits {
    std::uint64_t bytes = 512u << 20;
    std::chrono::seconds time{1800};
};

class KeyRenewal {
public:
    using Clock = std::chrono::steady_clock;
    explicit KeyRenewal(KeyRenewalLimits limits) : limits_(limits) {}

    // Counts bytes received by a stream that can pause; true once new keys are due.
    bool due_after(std::uint64_t received) {
        std::uint64_t total = received_.fetch_add(received) + received;
        return total >= limits_.bytes ||
               Clock::now() - Clock::time_point(Clock::duration(since_.load())) >= limits_.time;
    }
    void renewed() {
        received_ = 0;
        since_ = Clock::now().time_since_epoch().count();
    }

private:
    KeyRenewalLimits limits_;
    std::atomic<std::uint64_t> received_{0};
    std::atomic<Clock::rep> since_{Clock::now().time_since_epoch().count()};
};

}  // namespace k5
