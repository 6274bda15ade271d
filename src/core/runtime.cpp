#include "core/runtime.hpp"

#include <asio/post.hpp>

namespace k5 {

Runtime::Runtime(std::size_t workers, std::size_t quick_workers, LaneSizes lanes)
    : tasks_(workers, kUnbounded),
      quick_(quick_workers, kUnbounded),
      connect_(lanes.connect.threads, lanes.connect.pending),
      peer_(lanes.peer.threads, lanes.peer.pending),
      forward_(lanes.forward.threads, lanes.forward.pending) {}

Runtime::~Runtime() { join(); }

void Runtime::spawn(std::function<void()> task) { post(tasks_, std::move(task)); }
void Runtime::spawn_quick(std::function<void()> task) { post(quick_, std::move(task)); }
bool Runtime::try_spawn(Lane lane, std::function<void()> task) { return post(pool_of(lane), std::move(task)); }

Runtime::Pool& Runtime::pool_of(Lane lane) {
    switch (lane) {
        case Lane::Connect: return connect_;
        case Lane::Peer: return peer_;
        case Lane::Forward: return forward_;
        case Lane::Local: break;
    }
    return tasks_;
}

bool Runtime::post(Pool& pool, std::function<void()> task) {
    if (pool.pending.fetch_add(1) >= pool.bound) {
        --pool.pending;
        return false;
    }
    asio::post(pool.pool, [&pool, task = std::move(task)]() mutable {
        task();
        task = nullptr;  // what it holds goes before its place is given back
        --pool.pending;
    });
    return true;
}

// Tasks of the task pool may hand work to the lanes, so the lanes are joined after it.
void Runtime::join() {
    tasks_.pool.join();
    quick_.pool.join();
    connect_.pool.join();
    peer_.pool.join();
    forward_.pool.join();
}

Runtime& Runtime::shared() {
    static Runtime* runtime = new Runtime();  // lives as long as the process; never torn down on exit
    return *runtime;
}

}  // namespace k5
