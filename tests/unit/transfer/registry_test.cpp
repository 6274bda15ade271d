// The running-transfer registry and one transfer's run from registration to its "transfer-complete".
#include <gtest/gtest.h>

#include <stdexcept>

#include "remote/transfer/transfer_registry.hpp"
#include "remote/transfer/transfer_run.hpp"
#include "support/recording_sink.hpp"

namespace k5 {
namespace {

// Two registrations share session s1 and one stands alone in s2, so cancels by session can be told
// apart.
TEST(TransferRegistry, CancelsByIdAndBySessionOnlyWhatRuns) {
    auto registry = std::make_shared<TransferRegistry>();
    // The handle that add returns holds its id in the registry for as long as it lives.
    auto a = registry->add("a", "s1");
    auto b = registry->add("b", "s1");
    auto c = registry->add("c", "s2");
    EXPECT_EQ(registry->running(), 3u);

    EXPECT_TRUE(registry->cancel("a"));
    // Cancel answers true only for an id that is running.
    EXPECT_FALSE(registry->cancel("nope"));
    EXPECT_TRUE(a.stop_requested());
    EXPECT_THROW(a.check(), TransferCancelled);
    EXPECT_FALSE(b.stop_requested());

    // The count is 2 because a is still registered though already cancelled, so it is counted
    // along with b.
    EXPECT_EQ(registry->cancel_session("s1"), 2u);
    EXPECT_TRUE(b.token().stop_requested());
    EXPECT_FALSE(c.stop_requested());
    EXPECT_NO_THROW(c.check());
    EXPECT_EQ(registry->cancel_session("s3"), 0u);
}

TEST(TransferRegistry, AnIdIsTakenWhileItsTransferRunsAndFreedWhenItEnds) {
    auto registry = std::make_shared<TransferRegistry>();
    {
        auto a = registry->add("a", "s");
        try {
            // A second add with an id that is still running throws instead of sharing the entry.
            registry->add("a", "s");
            ADD_FAILURE() << "a second transfer took a running id";
        } catch (const AppError& e) {
            EXPECT_EQ(e.display(), "Invalid input: Transfer already running: a");
        }
        auto moved = std::move(a);  // the entry follows the registration
        // The moved-from handle gives nothing up; the count stays 1.
        EXPECT_EQ(registry->running(), 1u);
    }
    // Both handles have ended, so the id is free and cancelling it finds nothing.
    EXPECT_EQ(registry->running(), 0u);
    EXPECT_FALSE(registry->cancel("a"));
    auto again = registry->add("a", "s");
    // A new registration under a reused id does not inherit the earlier cancel.
    EXPECT_FALSE(again.stop_requested());
}

TEST(TransferRegistry, CloseStopsRunningAndLaterTransfers) {
    auto registry = std::make_shared<TransferRegistry>();
    auto before = registry->add("a", "s");
    registry->close();
    EXPECT_TRUE(before.stop_requested());
    // After close, each new registration is stopped from the start.
    auto after = registry->add("b", "s");
    EXPECT_TRUE(after.stop_requested());
}

TEST(RunTransfer, EndsWithItsStatus) {
    auto registry = std::make_shared<TransferRegistry>();
    test::RecordingSink sink;
    struct Case {
        const char* name;
        std::function<void(const TransferControl&)> body;
        Json complete;
        std::string thrown;  // empty: none
    } cases[] = {
        {"done",
         [](const TransferControl& c) { c.progress(10, 10); },
         {{"transfer_id", "done"}, {"status", "completed"}},
         ""},
        {"broken",
         [](const TransferControl&) { throw AppError::ssh("Failed to read from remote file: Timeout"); },
         {{"transfer_id", "broken"},
          {"status", "failed"},
          {"error", "SSH error: Failed to read from remote file: Timeout"}},
         "SSH error: Failed to read from remote file: Timeout"},
        // Cancelled, and then failing on the session that went away: still the cancel.
        {"stopped",
         [&](const TransferControl& c) {
             // A cancel from inside the body, followed by an SSH error, is reported as cancelled,
             // not failed.
             registry->cancel("stopped");
             EXPECT_TRUE(c.stop.stop_requested());
             throw AppError::ssh("recv none message");
         },
         {{"transfer_id", "stopped"}, {"status", "cancelled"}},
         "Transfer cancelled"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::string thrown;
        try {
            run_transfer(*registry, sink, k.name, "s", k.body);
        } catch (const std::exception&) {
            // run_transfer rethrows the body's failure, with the cancel winning over the later
            // error.
            thrown = failure_text(std::current_exception());
        }
        EXPECT_EQ(thrown, k.thrown);
        ASSERT_FALSE(sink.events().empty());
        // The sink keeps events from earlier cases, so the newest event must be this run's
        // transfer-complete.
        EXPECT_EQ(sink.events().back().first, "transfer-complete");
        EXPECT_EQ(sink.events().back().second, k.complete);
        // The registration is released even when the body throws.
        EXPECT_EQ(registry->running(), 0u);
    }
}

}  // namespace
}  // namespace k5
