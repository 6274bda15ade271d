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
#include "support/thread_count.hpp"

namespace k5 {
namespace {

using namespace std::chrono_literals;

// A gate the stuck tasks wait on until the test opens it.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

// A lane with every place taken, by calls that wait for ever: the task pool, the quick pool and the other
// lanes still run their tasks, and the next call to the full lane is refused at once rather than queued.
TEST(Runtime, AFullLaneStallsNothingElseAndRefusesTheNextCall) {
    struct Case {
        Lane stuck;
        Lane other;
    };
    const Case cases[] = {{Lane::Connect, Lane::Peer}, {Lane::Peer, Lane::Forward}, {Lane::Forward, Lane::Connect}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stuck));
        Runtime runtime(2, 1, {{2, 5}, {2, 5}, {2, 5}});
        Gate gate;
        std::atomic<int> stuck_done{0};
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(runtime.try_spawn(c.stuck, [&, f = gate.opened] {
                f.wait();
                ++stuck_done;
            }));
        EXPECT_FALSE(runtime.try_spawn(c.stuck, [] { ADD_FAILURE() << "a refused task ran"; }));

        std::promise<void> task_ran, quick_ran, other_ran;
        runtime.spawn([&] { task_ran.set_value(); });
        runtime.spawn_quick([&] { quick_ran.set_value(); });
        ASSERT_TRUE(runtime.try_spawn(c.other, [&] { other_ran.set_value(); }));
        ASSERT_TRUE(runtime.try_spawn(Lane::Local, [] {}));  // the task pool takes every task
        task_ran.get_future().get();
        quick_ran.get_future().get();
        other_ran.get_future().get();
        EXPECT_EQ(stuck_done, 0);  // all answered while every stuck call was still waiting
        gate.open.set_value();
        runtime.join();
        EXPECT_EQ(stuck_done, 5);
    }
}

// A place comes free when its call is done: far more calls than the lane takes, one after another, all run.
TEST(Runtime, FinishedCallsGiveTheirPlacesBack) {
    Runtime runtime(1, 1, {{2, 2}, {2, 2}, {2, 2}});
    Gate gate;
    ASSERT_TRUE(runtime.try_spawn(Lane::Connect, [f = gate.opened] { f.wait(); }));
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i) {
        // The one free place is taken until the call before has given it back.
        while (!runtime.try_spawn(Lane::Connect, [&] { ++ran; })) std::this_thread::yield();
    }
    gate.open.set_value();
    runtime.join();
    EXPECT_EQ(ran, 100);
}

// A pool starts with two threads and adds one for each task that finds every thread taken, up to its size;
// every thread is joined when the runtime goes.
TEST(Runtime, StartsThreadsAsTasksNeedThemAndJoinsEveryOne) {
    std::size_t before = test::thread_count();
    {
        Runtime runtime(3, 2, {{4, 8}, {5, 8}, {6, 8}});
        EXPECT_EQ(test::thread_count(), before + 5 * 2);
        Gate gate;
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(runtime.try_spawn(Lane::Peer, [f = gate.opened] { f.wait(); }));
        EXPECT_EQ(test::thread_count(), before + 5 * 2 + (5 - 2));  // the lane's size, not its eight calls
        runtime.spawn([] {});                                       // one task finds a free thread of the task pool
        EXPECT_EQ(test::thread_count(), before + 5 * 2 + (5 - 2));
        gate.open.set_value();
        for (Lane lane : {Lane::Local, Lane::Connect, Lane::Forward})
            for (int i = 0; i < 8; ++i) EXPECT_TRUE(runtime.try_spawn(lane, [] {}));
    }
    EXPECT_EQ(test::thread_count(), before);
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
