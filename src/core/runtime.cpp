#include "core/runtime.hpp"

#include <algorithm>
#include <system_error>

#include <asio/post.hpp>

namespace k5 {

Runtime::Runtime(std::size_t workers, std::size_t quick_workers, LaneSizes lanes)
    : tasks_(workers, kUnbounded),
      quick_(quick_workers, kUnbounded),
      connect_(lanes.connect.threads, lanes.connect.pending),
      peer_(lanes.peer.threads, lanes.peer.pending),
      forward_(lanes.forward.threads, lanes.forward.pending) {}

Runtime::~Runtime() { join(); }

void Runtime::spawn(std::function<void()> task) { tasks_.post(std::move(task)); }
void Runtime::spawn_quick(std::function<void()> task) { quick_.post(std::move(task)); }
bool Runtime::try_spawn(Lane lane, std::function<void()> task) { return pool_of(lane).post(std::move(task)); }

Runtime::Pool& Runtime::pool_of(Lane lane) {
    switch (lane) {
        case Lane::Connect:
            return connect_;
        case Lane::Peer:
            return peer_;
        case Lane::Forward:
            return forward_;
        case Lane::Local:
            break;
    }
    return tasks_;
}

// Tasks of the task pool may hand work to the lanes, so the lanes are joined after it.
void Runtime::join() {
    tasks_.join();
    quick_.join();
    connect_.join();
    peer_.join();
    forward_.join();
}

std::size_t Runtime::threads() const {
    return tasks_.threads() + quick_.threads() + connect_.threads() + peer_.threads() + forward_.threads();
}

Runtime::Pool::Pool(std::size_t threads, std::size_t bound)
    : pool_(std::min(threads, kFirstThreads)),
      max_threads_(threads),
      bound_(bound),
      threads_(std::min(threads, kFirstThreads)) {}

bool Runtime::Pool::post(std::function<void()> task) {
    std::size_t pending = pending_.fetch_add(1) + 1;
    if (pending > bound_) {
        --pending_;
        return false;
    }
    grow_for(pending);
    asio::post(pool_, [this, task = std::move(task)]() mutable {
        task();
        task = nullptr;  // what it holds goes before its place is given back
        --pending_;
    });
    return true;
}

// One more thread when every thread may be taken by the tasks pending, the new one included.
void Runtime::Pool::grow_for(std::size_t pending) {
    if (pending <= threads_) return;  // the usual case, without the lock
    std::lock_guard lock(grow_lock_);
    if (pending <= threads_ || threads_ >= max_threads_) return;
    try {
        added_.emplace_back([this] { pool_.attach(); });
        ++threads_;
    } catch (const std::system_error&) {
        // No thread to be had now: the task waits for one of those there are.
    }
}

std::size_t Runtime::Pool::threads() const { return threads_; }

// The added threads leave the pool once its work has run out, which join() waits for.
void Runtime::Pool::join() {
    pool_.join();
    std::lock_guard lock(grow_lock_);
    for (auto& t : added_)
        if (t.joinable()) t.join();
}

Runtime& Runtime::shared() {
    static Runtime* runtime = new Runtime();  // lives as long as the process; never torn down on exit
    return *runtime;
}

}  // namespace k5
