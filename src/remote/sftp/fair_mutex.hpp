#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <stop_token>

namespace k5 {

// A mutex that hands itself out first come, first served (a ticket lock). Usable with std::lock_guard.
class FairMutex {
public:
    void lock() {
        std::unique_lock l(mu_);
        std::uint64_t ticket = next_++;
        cv_.wait(l, [&] { return serving_ == ticket; });
    }
    // lock() that gives up its place in the line when `stop` is requested first; false then.
    bool lock(std::stop_token stop) {
        std::unique_lock l(mu_);
        std::uint64_t ticket = next_++;
        if (cv_.wait(l, stop, [&] { return serving_ == ticket; })) return true;
        given_up_.insert(ticket);
        return false;
    }
    void unlock() {
        {
            std::lock_guard l(mu_);
            ++serving_;
            while (given_up_.erase(serving_)) ++serving_;
        }
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable_any cv_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
    std::set<std::uint64_t> given_up_;  // tickets whose holders left the line
};

}  // namespace k5
