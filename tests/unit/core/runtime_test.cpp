#include "core/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/serial_queues.hpp"

namespace k5 {
namespace {

using namespace std::chrono_literals;

// A gate the stuck tasks wait on until the test opens it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

// Every worker stuck (and more stuck tasks queued behind them): a new task still runs, on a thread of its own.
TEST(Runtime, StuckTasksNeverStallTheRest) {
    Runtime runtime(2, 1);
    Gate gate;
    for (int i = 0; i < 6; ++i) runtime.spawn([f = gate.opened] { f.wait(); });
    for (int i = 0; i < 3; ++i) runtime.spawn_quick([f = gate.opened] { f.wait(); });

    std::promise<void> task_ran, quick_ran;
    runtime.spawn([&] { task_ran.set_value(); });
    runtime.spawn_quick([&] { quick_ran.set_value(); });
    EXPECT_EQ(task_ran.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(quick_ran.get_future().wait_for(5s), std::future_status::ready);
    gate.open.set_value();
    runtime.join();
}

// An overflow thread is joined once its task is done, so its place comes free: far more tasks than there are
// overflow places, one after another behind a stuck pool, all run.
TEST(Runtime, FinishedOverflowThreadsFreeTheirPlaces) {
    Runtime runtime(1, 1);
    Gate gate;
    runtime.spawn([f = gate.opened] { f.wait(); });
    for (std::size_t i = 0; i < 2 * Runtime::kMaxOverflow; ++i) {
        auto ran = std::make_shared<std::promise<void>>();
        runtime.spawn([ran] { ran->set_value(); });
        ASSERT_EQ(ran->get_future().wait_for(5s), std::future_status::ready) << i;
    }
    gate.open.set_value();
    runtime.join();
}

// Tasks of one key run one at a time, in the order posted, however many workers there are; other keys
// run beside them.
TEST(SerialQueues, RunEachKeysTasksInOrderOneAtATime) {
    Runtime runtime(8, 1);
    SerialQueues queues(runtime);
    constexpr int kKeys = 4, kEach = 300;
    std::mutex mu;
    std::vector<std::vector<int>> seen(kKeys);
    std::vector<std::atomic<int>> running(kKeys);
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < kEach; ++i)
        for (int k = 0; k < kKeys; ++k)
            queues.post("session-" + std::to_string(k), [&, k, i] {
                if (running[k].fetch_add(1) != 0) overlapped = true;
                if (i % 50 == 0) std::this_thread::sleep_for(1ms);
                {
                    std::lock_guard lock(mu);
                    seen[k].push_back(i);
                }
                running[k].fetch_sub(1);
            });
    runtime.join();
    EXPECT_FALSE(overlapped);
    for (int k = 0; k < kKeys; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(seen[k].size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[k][i], i);
    }
}

}  // namespace
}  // namespace k5
