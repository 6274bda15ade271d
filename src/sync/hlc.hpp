#pragma once
#include <compare>
#include <cstdint>
#include <mutex>
#include <string>

namespace k5::sync {

// A hybrid logical clock reading: wall time in milliseconds, and a counter that orders readings taken
// within one millisecond or while the wall clock lags a time already seen.
struct Hlc {
    std::uint64_t wall_ms = 0;
    std::uint32_t counter = 0;
    auto operator<=>(const Hlc&) const = default;
};

// The clock of one device. now() is strictly greater than every reading it gave or observed before, so a
// device's own versions are totally ordered even when the system clock goes back.
class HlcClock {
public:
    explicit HlcClock(Hlc last = {}) : last_(last) {}
    Hlc now(std::uint64_t physical_ms);
    Hlc now();
    // Moves the clock past a reading seen from another device.
    void observe(Hlc seen);
    Hlc last() const;

private:
    mutable std::mutex lock_;
    Hlc last_;
};

std::uint64_t wall_clock_ms();

}  // namespace k5::sync
