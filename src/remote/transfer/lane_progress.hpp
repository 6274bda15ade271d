#pragma once
// Progress of a copy spread over lanes: the bytes of the files done plus what each lane's current file has so
// far, reported one report at a time (the lock is held while `report` runs).
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace k5 {

class LaneProgress {
public:
    using Report = std::function<void(std::uint64_t done, std::uint64_t total)>;

    LaneProgress(std::size_t lanes, std::uint64_t total, Report report)
        : report_(std::move(report)), total_(total), under_way_(lanes, 0) {}

    // The lane's file has `bytes` so far.
    void at(std::size_t lane, std::uint64_t bytes) {
        std::lock_guard lock(mu_);
        under_way_[lane] = bytes;
        report_locked();
    }
    // The lane's file of `size` bytes is done.
    void done(std::size_t lane, std::uint64_t size) {
        std::lock_guard lock(mu_);
        under_way_[lane] = 0;
        done_ += size;
        report_locked();
    }
    // The lane's file counts no more (skipped or failed).
    void dropped(std::size_t lane) {
        std::lock_guard lock(mu_);
        under_way_[lane] = 0;
    }

private:
    void report_locked() const {
        if (!report_) return;
        std::uint64_t sum = done_;
        for (auto n : under_way_) sum += n;
        report_(sum, total_);
    }

    const Report report_;
    const std::uint64_t total_;
    std::mutex mu_;
    std::uint64_t done_ = 0;
    std::vector<std::uint64_t> under_way_;
};

}  // namespace k5
