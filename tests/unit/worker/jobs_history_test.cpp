// Jobs, their schedule and the history of runs, against the real sshd: a scheduled job runs at each minute
// due and never twice at once (the scheduler's clock is the test's), and the history survives a logout.
#include <atomic>

#include "commands/profile_services.hpp"
#include "profile/active_profile.hpp"
#include "unit/worker/worker_fixture.hpp"
#include "worker/job_scheduler.hpp"
#include "worker/job_store.hpp"
#include "worker/schedule.hpp"
#include "worker/worker_runs.hpp"

namespace k5::test {
namespace {

// Lets a test reach the active profile's worker services directly, to drive a scheduler on its own
// clock rather than through commands.
class WorkerJobsTest : public WorkerFixture {
protected:
    std::shared_ptr<const WorkspaceServices> services() {
        auto profile = h.state->active_profile->get_unlocked();
        // Builds an aliasing shared_ptr: it points at the profile's services but shares ownership
        // of the profile, so holding it keeps both alive.
        return {profile, &services_of(*profile)};
    }
};

TEST(WorkerSchedule, MinutesDueAsCronWouldRunThem) {
    std::tm tm{};
    // tm_mon counts from zero, so 11 is December, and tm_year counts from 1900.
    tm.tm_year = 2026 - 1900, tm.tm_mon = 11, tm.tm_mday = 14, tm.tm_hour = 9, tm.tm_min = 30;  // a Monday
    // With -1, mktime works out daylight saving itself, so the result is 09:30 local time.
    tm.tm_isdst = -1;
    const std::int64_t monday_0930 = std::mktime(&tm);
    struct Case {
        std::string schedule;
        std::int64_t minutes_later;
        bool due;
    };
    // For example, "30 9 1 * 1" is due because, with both day fields set, a match on either is
    // enough: the 14th is not the 1st, but it is a Monday. "0-40/10" at +10 is 09:40, the last of
    // 0,10,20,30,40. "0,7" both mean Sunday.
    const std::vector<Case> cases = {
        {"* * * * *", 0, true},     {"30 9 * * *", 0, true},    {"30 9 * * *", 1, false},
        {"*/15 * * * *", 15, true}, {"*/15 * * * *", 5, false}, {"0-40/10 9 * * 1", 10, true},
        {"30 9 * * 0,7", 0, false}, {"30 9 1 * 1", 0, true},    {"30 9 1 * 2", 0, false},
        {"30 9 14 12 *", 0, true},  {"30 9 * 11 *", 0, false},  {"every 1", 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schedule + " +" + std::to_string(c.minutes_later));
        EXPECT_EQ(worker::Schedule::parse(c.schedule).due(monday_0930 + c.minutes_later * 60), c.due);
    }
    // Each is refused: empty, a zero or missing interval, minute 61, four fields, a descending
    // range, a weekday by name.
    for (const char* bad : {"", "every 0", "every", "61 * * * *", "* * * *", "5-1 * * * *", "* * * * mon"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(worker::Schedule::parse(bad), AppError);
    }
}

TEST_F(WorkerJobsTest, ScheduledJobRunsTwiceAndNeverOverlaps) {
    // Two hosts, which is why the second run's summary expects ok == 2.
    start(2);
    // start may skip the test when no sshd can run, or fail fatally; in either case nothing below
    // may run.
    if (IsSkipped() || HasFatalFailure()) return;
    // The profile's own scheduler ticks on the real clock: at a minute's turn it would run the job too.
    services()->worker_scheduler->stop();
    Json job = h.ok("worker_job_save",
                    {{"name", "slow"}, {"request", request("sleep 2; echo done")}, {"schedule", "every 1"}});
    const std::string job_id = job["id"];
    auto s = services();
    // 1'800'000'000'000 ms is 30,000,000 minutes exactly. Schedule::due takes seconds, but this
    // clock answers milliseconds.
    std::atomic<std::int64_t> now{1'800'000'000'000};  // a whole minute
    std::vector<std::shared_ptr<worker::WorkerRun>> runs;
    int missed = 0;
    worker::JobScheduler scheduler(
        s->worker_jobs,
        [&](const worker::Job& j) {
            return runs.emplace_back(s->worker_runs->start(j.request, std::nullopt, {j.name, j.id}));
        },
        [&](const worker::Job&, std::int64_t) { ++missed; }, [&] { return now.load(); });

    scheduler.tick();  // due now: the first run
    ASSERT_EQ(runs.size(), 1u);
    now += 60'000;
    scheduler.tick();  // due again while the first still runs: noted, not started
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(missed, 1);
    scheduler.tick();  // the same minute again: nothing more
    EXPECT_EQ(runs.size(), 1u);
    // The first run sleeps 2 s; only once it ends can the next due minute start a run.
    runs[0]->wait();
    now += 60'000;
    scheduler.tick();
    ASSERT_EQ(runs.size(), 2u);
    runs[1]->wait();
    // finished_at_ms is optional and set once a run ends. The second run starting no earlier than
    // that shows no overlap.
    EXPECT_LE(*runs[0]->finished_at_ms(), runs[1]->started_at_ms());
    EXPECT_EQ(runs[1]->summary().ok, 2u);

    Json saved = h.ok("worker_job_list")[0];
    EXPECT_EQ(saved["missedRuns"], 1);
    // The store keeps the time of the last tick that started a run, here 1'800'000'120'000.
    EXPECT_EQ(saved["lastRunAt"], now.load());
    // History entries appear some time after a run ends, so the test polls.
    ASSERT_TRUE(eventually([&] { return h.ok("worker_history_list", {{"query", "slow"}}).size() == 2; }));
    for (const auto& entry : h.ok("worker_history_list", {{"query", "slow"}})) EXPECT_EQ(entry["jobId"], job_id);

    // Turned off, the job keeps its schedule but is not started; turned on again, it is.
    EXPECT_EQ(h.ok("worker_job_enable", {{"id", job_id}, {"enabled", false}})["schedule"], "every 1");
    now += 60'000;
    scheduler.tick();
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_EQ(h.ok("worker_job_enable", {{"id", job_id}, {"enabled", true}})["enabled"], true);
    now += 60'000;
    scheduler.tick();
    ASSERT_EQ(runs.size(), 3u);
    // Waits so no run is still going on the hosts when the test and its sshd end.
    runs[2]->wait();
}

TEST_F(WorkerJobsTest, HistorySurvivesLogoutAndIsSearchableAndExported) {
    start(2);
    if (IsSkipped() || HasFatalFailure()) return;
    Json run =
        h.ok("worker_run_start", {{"request", request("echo \"=sum, \\\"quoted\\\"\"; echo needle-$((40+2)) >&2")}});
    finished(run["runId"]);
    ASSERT_TRUE(eventually([&] { return h.ok("worker_history_list").size() == 1; }));

    h.ok("logout");
    // History needs an active, unlocked profile; the two errors tell the cases apart.
    EXPECT_EQ(h.fails("worker_history_list"), "Authentication error: No active profile");
    h.ok("load_profile", {{"id", h.ok("get_profiles")[0]["id"]}});
    EXPECT_EQ(h.fails("worker_history_list"), "Authentication error: Profile is locked");
    h.ok("authenticate", {{"password", "Passw0rdX"}});

    EXPECT_EQ(h.ok("worker_history_list", {{"query", "NEEDLE-42"}}).size(), 1u);
    // The search also matches host names.
    EXPECT_EQ(h.ok("worker_history_list", {{"query", "web101"}}).size(), 1u);
    EXPECT_EQ(h.ok("worker_history_list", {{"query", "absent"}}).size(), 0u);
    Json entry = h.ok("worker_history_list")[0];
    EXPECT_EQ(entry["summary"]["ok"], 2);
    Json whole = h.ok("worker_history_get", {{"id", entry["id"]}});
    EXPECT_EQ(whole["hosts"][0]["stdout"], "=sum, \"quoted\"\n");
    EXPECT_EQ(whole["hosts"][0]["stderr"], "needle-42\n");

    std::string csv = h.ok("worker_history_export", {{"id", entry["id"]}, {"format", "csv"}});
    // Each CSV row starts with name, address, port, state and exit status.
    EXPECT_NE(csv.find("web100,127.0.0.1," + std::to_string(ports_[0]) + ",done,0,"), std::string::npos) << csv;
    // A value starting with "=" gets a leading apostrophe; quotes inside are doubled, fields with
    // commas, quotes or newlines are quoted, and rows end in CRLF.
    EXPECT_NE(csv.find(",\"'=sum, \"\"quoted\"\"\n\",\"needle-42\n\"\r\n"), std::string::npos) << csv;
    Json exported =
        Json::parse(h.ok("worker_history_export", {{"id", entry["id"]}, {"format", "json"}}).get<std::string>());
    EXPECT_EQ(exported["hosts"].size(), 2u);

    // Past its size the oldest runs go.
    EXPECT_EQ(h.ok("worker_history_limit"), 64);
    EXPECT_NE(h.fails("worker_history_limit", {{"mib", 0}}).find("from 1 to 1024 MiB"), std::string::npos);
    h.ok("worker_history_limit", {{"mib", 1}});
    // 900,000 bytes in base64 make 1,200,000 characters, more than 1 MiB (1,048,576). This run
    // alone exceeds the limit, so the earlier run is dropped.
    Json big = h.ok("worker_run_start", {{"request", request("head -c 900000 /dev/urandom | base64 -w0")}});
    finished(big["runId"]);
    ASSERT_TRUE(eventually([&] {
        auto list = h.ok("worker_history_list");
        return list.size() == 1 && list[0]["id"] == big["runId"];
    }));
}

}  // namespace
}  // namespace k5::test
