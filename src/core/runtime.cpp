#include "core/runtime.hpp"

#include <thread>

#include <asio/post.hpp>

namespace k5 {

Runtime::Runtime(std::size_t workers, std::size_t quick_workers) : tasks_(workers), quick_(quick_workers) {}
Runtime::~Runtime() { join(); }

void Runtime::spawn(std::function<void()> task) { run_on(tasks_, std::move(task)); }
void Runtime::spawn_quick(std::function<void()> task) { run_on(quick_, std::move(task)); }

void Runtime::run_on(Pool& pool, std::function<void()> task) {
    if (pool.busy.load() >= pool.workers) {
        std::unique_lock lock(overflow_lock_);
        if (overflow_ < kMaxOverflow) {
            ++overflow_;
            lock.unlock();
            std::thread([this, task = std::move(task)] {
                task();
                std::lock_guard done(overflow_lock_);
                if (--overflow_ == 0) overflow_done_.notify_all();
            }).detach();
            return;
        }
    }
    ++pool.busy;
    asio::post(pool.pool, [&pool, task = std::move(task)] {
        task();
        --pool.busy;
    });
}

void Runtime::join() {
    tasks_.pool.join();
    quick_.pool.join();
    std::unique_lock lock(overflow_lock_);
    overflow_done_.wait(lock, [&] { return overflow_ == 0; });
}

Runtime& Runtime::shared() {
    static Runtime* runtime = new Runtime();  // lives as long as the process; never torn down on exit
    return *runtime;
}

}  // namespace k5
