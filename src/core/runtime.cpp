#include "core/runtime.hpp"

#include <algorithm>
#include <system_error>

#include <asio/post.hpp>

namespace k5 {

Runtime::Runtime(std::size_t workers, std::size_t quick_workers, LaneSizes lanes)
    : tasks_(workers, kUnbounded),
      quick_(quick_workers, kUnbounded),
      connect_(lanes.connect.threads, lanes.connect.pending, lanes.connect.alone),
      peer_(lanes.peer.threads, lanes.peer.pending, lanes.peer.alone),
      forward_(lanes.forward.threads, lanes.forward.pending, lanes.forward.alone) {}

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

Runtime::Pool::Pool(std::size_t threads, std::size_t bound, bool alone)
    : pool_(std::min(threads, kFirstThreads)),
      max_threads_(threads),
      bound_(bound),
      alone_(alone),
      threads_(std::min(threads, kFirstThreads)) {}

bool Runtime::Pool::post(std::function<void()> task) {
    std::size_t pending = pending_.fetch_add(1) + 1;
    if (pending > bound_) {
        --pending_;
        return false;
    }
    auto shared = std::make_shared<std::function<void()>>(std::move(task));
    std::size_t pooled = pooled_.fetch_add(1) + 1;
    if (alone_ && pooled > max_threads_) {
        --pooled_;
        if (run_alone(shared)) return true;
        ++pooled_;
    }
    grow_for(pooled);
    asio::post(pool_, [this, shared]() mutable {
        (*shared)();
        shared = nullptr;  // what it holds goes before its place is given back
        --pooled_;
        --pending_;
    });
    return true;
}

bool Runtime::Pool::run_alone(std::shared_ptr<std::function<void()>>& task) {
    std::lock_guard lock(alone_lock_);
    alone_threads_.remove_if([](Alone& a) { return a.done->load(); });  // each one's jthread joins it
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        alone_threads_.push_back({std::jthread([this, task, done]() mutable {
                                      (*task)();
                                      task = nullptr;
                                      --pending_;
                                      done->store(true);
                                  }),
                                  done});
    } catch (const std::system_error&) {
        return false;
    }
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

std::size_t Runtime::Pool::threads() const {
    std::lock_guard lock(alone_lock_);
    return threads_ + alone_threads_.size();
}

// The added threads leave the pool once its work has run out, which join() waits for.
void Runtime::Pool::join() {
    pool_.join();
    {
        std::lock_guard lock(grow_lock_);
        for (auto& t : added_)
            if (t.joinable()) t.join();
    }
    std::list<Alone> alone;
    {
        std::lock_guard lock(alone_lock_);
        alone.swap(alone_threads_);
    }
    alone.clear();  // joins each
}

Runtime& Runtime::shared() {
    static Runtime* runtime = new Runtime();  // lives as long as the process; never torn down on exit
    return *runtime;
}

}  // namespace k5
