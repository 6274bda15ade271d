// The transfer reporter's rules and speed texts, with a clock the test moves.
#include <gtest/gtest.h>

#include "remote/transfer/transfer_progress.hpp"
#include "support/command_harness.hpp"

namespace k5 {
namespace {

using Clock = TransferProgress::Clock;

// Each value is divided by 1024 until it is below 1024 or GB is reached, then printed with two
// decimals; plain bytes have none. 1536 / 1024 = 1.5 gives "1.50 KB/s". 1048575 is one byte short
// of 1 MiB, so it stays in KB and rounds up to "1024.00 KB/s". The largest uint64 stops at GB,
// with no larger unit: 2^64 / 2^30 = 17179869184.
TEST(FormatSpeed, GoldenValues) {
    struct Case {
        std::uint64_t value;
        const char* text;
    } cases[] = {{0, "0 B/s"},
                 {1023, "1023 B/s"},
                 {1024, "1.00 KB/s"},
                 {1536, "1.50 KB/s"},
                 {1048575, "1024.00 KB/s"},
                 {1048576, "1.00 MB/s"},
                 {5368709120, "5.00 GB/s"},
                 {18446744073709551615ull, "17179869184.00 GB/s"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(format_speed(k.value), k.text);
    }
}

// The reporter reads the test's own clock, so each step moves time by exactly advance_ms. Speed is
// counted from the bytes and time since the last emitted report. In step two, 65536 B in 0.1 s is
// 655360 B/s, shown as 640.00 KB/s. In step three, 34464 new bytes in 0.01 s is 3446400 B/s, about
// 3.29 MB/s. In step five, 50000 B in 0.2 s is 250000 B/s, or 244.14 KB/s. Progress is bytes * 100
// / total with the fraction cut off: 65536 gives 65. A total of 0 gives progress 0.
TEST(TransferProgress, EmitsAtTheEndOrAfterATenthOfASecond) {
    test::RecordingSink sink;
    Clock::time_point now{};
    TransferProgress report(sink, "t-1", [&] { return now; });
    struct Step {
        int advance_ms;
        std::uint64_t bytes, total;
        bool emitted;
        const char* speed;
        std::uint64_t progress;
    } steps[] = {
        {50, 32768, 100000, false, "", 0},                // too soon
        {50, 65536, 100000, true, "640.00 KB/s", 65},     // 0.1 s after the start: 65536 B in 0.1 s
        {10, 100000, 100000, true, "3.29 MB/s", 100},     // the total reached: always
        {0, 100000, 100000, true, "0 B/s", 100},          // no time passed: speed 0
        {200, 150000, 100000, true, "244.14 KB/s", 150},  // a source that grew: past 100
        {200, 10, 0, true, "0 B/s", 0},                   // unknown total; fewer bytes than before
    };
    // A running count of the events expected so far, so that a step which emits nothing can be
    // checked against the count before it.
    std::size_t expected_events = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.bytes);
        now += std::chrono::milliseconds(s.advance_ms);
        report(s.bytes, s.total);
        auto events = sink.events();
        if (!s.emitted) {
            EXPECT_EQ(events.size(), expected_events);
            continue;
        }
        // ASSERT rather than EXPECT, because events.back() below needs at least one event.
        ASSERT_EQ(events.size(), ++expected_events);
        EXPECT_EQ(events.back().first, "transfer-progress");
        // Comparing the dumped texts also checks that the key names and number values match
        // exactly.
        EXPECT_EQ(events.back().second.dump(), Json({{"bytes_transferred", s.bytes},
                                                     {"progress", s.progress},
                                                     {"speed", s.speed},
                                                     {"total_bytes", s.total},
                                                     {"transfer_id", "t-1"}})
                                                   .dump());
    }
    // With no status given, the completion carries "completed" and no error key. A failed status
    // adds the error text as "error".
    emit_transfer_complete(sink, "t-1");
    EXPECT_EQ(sink.events().back().second.dump(), R"({"transfer_id":"t-1","status":"completed"})");
    emit_transfer_complete(sink, "t-2", TransferStatus::Failed, "SSH error: x");
    EXPECT_EQ(sink.events().back().second.dump(), R"({"transfer_id":"t-2","status":"failed","error":"SSH error: x"})");
}

}  // namespace
}  // namespace k5
