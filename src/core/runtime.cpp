#include "core/runtime.hpp"

#include <thread>

#include <asio/post.hpp>

namespace k5 {

Runtime::Runtime(std::size_t workers, std::size_t quick_workers) : tasks_(workers), quick_(quick_workers) {}
Runtime::~Runtime() { join(); }

void Runtime::spawn(std::function<void()> task) { run_on(tasks_, std::move(task)); }
void Runtime::spawn_quick(std::function<void()> task) { run_on(quick_, std::move(task)); }

void Runtime::run_on(Pool& pool, std::function<void()> task) {
    if (any_finished_.load(std::memory_order_relaxed)) {
        std::lock_guard lock(overflow_lock_);
        join_finished_overflow();
    }
    if (pool.busy.load() >= pool.workers) {
        std::lock_guard lock(overflow_lock_);
        if (overflow_.size() < kMaxOverflow) {
            auto self = overflow_.emplace(overflow_.end());
            try {
                // The thread looks at `self` only under the lock, so after this assignment.
                *self = std::jthread([this, self, task = std::move(task)]() mutable {
                    task();
                    task = nullptr;  // its captures may spawn as they go: not once we can be joined
                    std::lock_guard done(overflow_lock_);
                    finished_.splice(finished_.end(), overflow_, self);
                    any_finished_ = true;
                    if (overflow_.empty()) overflow_done_.notify_all();
                });
            } catch (...) {
                overflow_.erase(self);
                throw;
            }
            return;
        }
    }
    ++pool.busy;
    asio::post(pool.pool, [&pool, task = std::move(task)] {
        task();
        --pool.busy;
    });
}

// A thread that moved itself to finished_ never takes the lock again, so joining it here cannot wait on us.
void Runtime::join_finished_overflow() {
    for (auto& thread : finished_) thread.join();
    finished_.clear();
    any_finished_ = false;
}

void Runtime::join() {
    tasks_.pool.join();
    quick_.pool.join();
    std::unique_lock lock(overflow_lock_);
    overflow_done_.wait(lock, [&] { return overflow_.empty(); });
    join_finished_overflow();
}

Runtime& Runtime::shared() {
    static Runtime* runtime = new Runtime();  // lives as long as the process; never torn down on exit
    return *runtime;
}

}  // namespace k5
