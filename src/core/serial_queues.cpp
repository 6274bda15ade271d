/*
 * Keeps a deque of tasks per key in one map, guarded by one mutex. The first post to an absent key
 * spawns a drain, which runs that key's tasks in turn until none are left and then erases the key.
 */
#include "core/serial_queues.hpp"

namespace k5 {

SerialQueues::~SerialQueues() {
    std::unique_lock lock(mu_);
    drained_.wait(lock, [&] { return queues_.empty(); });
}

void SerialQueues::post(const std::string& key, std::function<void()> task) {
    bool first;
    {
        std::lock_guard lock(mu_);
        auto [it, fresh] = queues_.try_emplace(key);
        it->second.push_back(std::move(task));
        first = fresh;
    }
    // Only the post that created the key spawns a drain, so a key never has two drainers.
    if (first) runtime_.spawn([this, key] { drain(key); });
}

void SerialQueues::drain(const std::string& key) {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mu_);
            auto it = queues_.find(key);
            if (it->second.empty()) {
                queues_.erase(it);
                if (queues_.empty()) drained_.notify_all();
                return;
            }
            task = std::move(it->second.front());
            it->second.pop_front();
        }
        // Runs without the lock, so a post arriving meanwhile finds the key present, appends, and
        // is picked up by this loop.
        task();
    }
}

}  // namespace k5
