/*
 * Hands out one device's clock readings from the system clock, each under the mutex.
 */
#include "sync/hlc.hpp"

#include <chrono>

namespace k5::sync {

std::uint64_t wall_clock_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

Hlc HlcClock::now(std::uint64_t physical_ms) {
    std::lock_guard guard(lock_);
    // A later physical time restarts the counter; otherwise it steps, so {1000,2} at physical 999
    // gives {1000,3}.
    if (physical_ms > last_.wall_ms)
        last_ = Hlc{physical_ms, 0};
    else
        ++last_.counter;
    return last_;
}

Hlc HlcClock::now() { return now(wall_clock_ms()); }

void HlcClock::observe(Hlc seen) {
    std::lock_guard guard(lock_);
    if (seen > last_) last_ = seen;
}

Hlc HlcClock::last() const {
    std::lock_guard guard(lock_);
    return last_;
}

}  // namespace k5::sync
