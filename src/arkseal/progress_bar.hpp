#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace k5::arkseal {

// A terminal progress bar on standard error:
// "{spinner} [{elapsed}] [{bar}] {bytes}/{total_bytes} ({bytes_per_sec}, {eta})", drawn with "#>-".
// Nothing is drawn when standard error is not a terminal. Not thread-safe: one thread advances it.
class ProgressBar {
public:
    explicit ProgressBar(std::uint64_t total);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void advance(std::uint64_t n);
    // Draws the final state and ends the line.
    void finish(const std::string& message);

private:
    void draw();

    std::uint64_t total_;
    std::uint64_t done_ = 0;
    bool enabled_;
    bool finished_ = false;
    unsigned tick_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace k5::arkseal
