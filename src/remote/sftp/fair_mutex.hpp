#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace k5 {

// A mutex that hands itself out first come, first served (a ticket lock). Usable with std::lock_guard.
class FairMutex {
public:
    void lock() {
        std::unique_lock l(mu_);
        std::uint64_t ticket = next_++;
        cv_.wait(l, [&] { return serving_ == ticket; });
    }
    void unlock() {
        {
            std::lock_guard l(mu_);
            ++serving_;
        }
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace k5
