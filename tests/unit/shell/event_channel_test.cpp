#include "shell/event_channel.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace k5::shell {
namespace {

// One event of a batch as the page's script reads it: [name, payload, counted, held, byte paths].
Json entry_of(const EventWire& wire) { return Json::parse(wire.json); }

void run_main_loop_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// Events emitted from many threads reach the page on the main thread, each thread's events in its order.
TEST(PageEventChannel, DeliversEveryEventOnTheMainThreadInEmitOrder) {
    constexpr int kThreads = 4, kEach = 500;
    PageEventChannel channel;
    EXPECT_FALSE(channel.emit("early", 1)) << "nothing is taken before the page can receive";

    std::vector<Json> seen;
    std::thread::id main_thread = std::this_thread::get_id();
    bool all_on_main = true;
    size_t batches = 0;
    channel.open([&](const EventBatch& batch) {
        all_on_main = all_on_main && std::this_thread::get_id() == main_thread;
        ++batches;
        for (const auto& wire : batch) seen.push_back(entry_of(wire));
        return true;
    });
    std::vector<std::thread> emitters;
    for (int t = 0; t < kThreads; ++t)
        emitters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) channel.emit("ssh-output-" + std::to_string(t), i);
        });
    for (auto& e : emitters) e.join();
    run_main_loop_until([&] { return seen.size() >= kThreads * kEach; });

    EXPECT_TRUE(all_on_main);
    EXPECT_LT(batches, seen.size()) << "fast streams go out in batches";
    std::vector<int> next(kThreads, 0);
    for (const auto& e : seen) {
        int t = std::stoi(e[0].get<std::string>().substr(std::string("ssh-output-").size()));
        EXPECT_EQ(e[1].get<int>(), next[t]++);
        EXPECT_EQ(e[3], false) << "plain events are not held for a later listener";
    }

    channel.close();
    EXPECT_FALSE(channel.emit("late", 1));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
}

// Bytes travel raw beside the event, which lists their paths; the page turns them back into arrays.
TEST(PageEventChannel, CarriesBytesCompactlyAndMarksSessionEvents) {
    PageEventChannel channel;
    std::vector<Json> seen;
    std::string blob;
    channel.open([&](const EventBatch& batch) {
        for (const auto& wire : batch) seen.push_back(entry_of(wire));
        blob += batch_blob(batch);
        return true;
    });
    auto flow = channel.open_stream("ssh-output-a");
    channel.emit_stream(*flow, Json::binary({'h', 'i', 0, 255}), 4);
    channel.emit_held("ssh-status-a", "disconnected");
    run_main_loop_until([&] { return seen.size() == 2; });

    EXPECT_EQ(seen[0], Json::parse(R"(["ssh-output-a", 4, 4, true, [[]]])"));
    EXPECT_EQ(blob, std::string("hi\0\xff", 4));
    EXPECT_EQ(seen[1], Json::parse(R"(["ssh-status-a", "disconnected", 0, true, []])"));
}

// A stream pauses while the page holds too much unacknowledged, and resumes on acknowledgements, on a new
// page (the old one's share is gone) and for good when the channel closes.
TEST(PageEventChannel, StreamsPauseUntilThePageAcknowledges) {
    PageEventChannel channel;
    channel.open([](const EventBatch&) { return true; });
    auto flow = channel.open_stream("local-shell-output-x");
    int woken = 0;
    flow->on_room([&] { ++woken; });

    const std::size_t chunk = 64u << 10;
    std::size_t sent = 0;
    while (flow->has_room()) {
        channel.emit_stream(*flow, Json("x"), chunk);
        sent += chunk;
    }
    EXPECT_GT(sent, StreamFlow::kHigh);
    EXPECT_LE(sent, StreamFlow::kHigh + chunk);

    channel.acknowledge("local-shell-output-x", sent - StreamFlow::kLow - 1);
    EXPECT_FALSE(flow->has_room()) << "above the low watermark it stays paused";
    channel.acknowledge("local-shell-output-x", 1);
    EXPECT_TRUE(flow->has_room());
    EXPECT_EQ(woken, 1);

    while (flow->has_room()) channel.emit_stream(*flow, Json("x"), chunk);
    channel.page_changed();
    EXPECT_TRUE(flow->has_room());
    EXPECT_EQ(flow->outstanding(), 0u);

    while (flow->has_room()) channel.emit_stream(*flow, Json("x"), chunk);
    std::thread waiter([&] { flow->wait_for_room(); });
    channel.close();
    waiter.join();
    channel.emit_stream(*flow, Json("x"), 100 * chunk);
    EXPECT_TRUE(flow->has_room()) << "a closed channel never pauses a reader again";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// What cannot reach a page is given back to its stream at once.
TEST(PageEventChannel, UndeliveredChunksDoNotCount) {
    PageEventChannel channel;
    int attempts = 0;
    channel.open([&](const EventBatch&) {
        ++attempts;
        return false;
    });
    auto flow = channel.open_stream("ssh-output-b");
    channel.emit_stream(*flow, Json::binary({1, 2, 3}), 3);
    run_main_loop_until([&] { return attempts == 1; });
    EXPECT_EQ(flow->outstanding(), 0u);
}

}  // namespace
}  // namespace k5::shell
