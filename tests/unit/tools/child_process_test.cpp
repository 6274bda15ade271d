// Programs run to their end, or to a time limit.
#include "tools/child_process.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace k5 {
namespace {

TEST(ChildProcessTest, AProgramPastItsTimeLimitIsKilledAndSaysSo) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        // A limit of zero is the case named "no limit".
        std::chrono::milliseconds limit;
        bool success, timed_out;
        const char* out;
    } cases[] = {
        {"no limit", {"sh", "-c", "echo done"}, std::chrono::milliseconds(0), true, false, "done\n"},
        {"within its limit", {"sh", "-c", "echo done"}, std::chrono::milliseconds(10'000), true, false, "done\n"},
        {"past its limit",
         {"sh", "-c", "echo started; exec sleep 30"},
         std::chrono::milliseconds(300),
         false,
         true,
         "started\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.time_limit = c.limit;
        auto started = std::chrono::steady_clock::now();
        ProgramResult r = run_program(c.argv, options);
        EXPECT_EQ(r.success, c.success);
        EXPECT_EQ(r.timed_out, c.timed_out);
        EXPECT_EQ(r.out, c.out);
        // Well under the 30-second sleep, so a limit that was not enforced fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    }
}

}  // namespace
}  // namespace k5
