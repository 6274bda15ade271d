#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/event_channel.hpp"

namespace k5::shell {
namespace {

// Events emitted from many threads reach the page on the main thread, each thread's events in its order.
TEST(PageEventChannel, DeliversEveryEventOnTheMainThreadInEmitOrder) {
    constexpr int kThreads = 4, kEach = 500;
    PageEventChannel channel;
    EXPECT_FALSE(channel.emit("early", 1)) << "nothing is taken before the page can receive";

    std::vector<std::pair<std::string, Json>> seen;
    std::thread::id main_thread = std::this_thread::get_id();
    bool all_on_main = true;
    size_t batches = 0;
    channel.open([&](const EventBatch& batch) {
        all_on_main = all_on_main && std::this_thread::get_id() == main_thread;
        ++batches;
        seen.insert(seen.end(), batch.begin(), batch.end());
        return true;
    });
    std::vector<std::thread> emitters;
    for (int t = 0; t < kThreads; ++t)
        emitters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) channel.emit("ssh-output-" + std::to_string(t), i);
        });
    for (auto& e : emitters) e.join();
    while (seen.size() < kThreads * kEach) g_main_context_iteration(nullptr, TRUE);

    EXPECT_TRUE(all_on_main);
    EXPECT_LT(batches, seen.size()) << "fast streams go out in batches";
    std::vector<int> next(kThreads, 0);
    for (const auto& [name, payload] : seen) {
        int t = std::stoi(name.substr(std::string("ssh-output-").size()));
        EXPECT_EQ(payload.get<int>(), next[t]++);
    }

    channel.close();
    EXPECT_FALSE(channel.emit("late", 1));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
}

}  // namespace
}  // namespace k5::shell
