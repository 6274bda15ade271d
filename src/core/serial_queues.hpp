#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/runtime.hpp"

namespace k5 {

// Runs the tasks posted under one key one after another, in the order they were posted, on the runtime's
// workers; tasks of different keys run side by side. No worker waits for a key's turn: a key holds at most
// one worker, and only while one of its tasks runs.
class SerialQueues {
public:
    explicit SerialQueues(Runtime& runtime) : runtime_(runtime) {}
    // Waits for the tasks already posted.
    ~SerialQueues();
    SerialQueues(const SerialQueues&) = delete;
    SerialQueues& operator=(const SerialQueues&) = delete;
    void post(const std::string& key, std::function<void()> task);

private:
    void drain(const std::string& key);

    Runtime& runtime_;
    std::mutex mu_;
    std::condition_variable drained_;
    // A key is present while its tasks run or wait.
    std::unordered_map<std::string, std::deque<std::function<void()>>> queues_;
};

}  // namespace k5
