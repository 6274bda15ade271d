/*
 * Runs a once-a-second loop on its own thread that calls tick under mu_. Each tick reads the
 * clock's minute and scans the whole minutes since the previous tick, capped a day back; an
 * enabled, scheduled job starts if any of those minutes is due, unless its last run, tracked by
 * weak_ptr in runs_, is still going. The first tick also records at most one minute missed while
 * the app was closed. Overlaps and start failures are counted as missed in the store and reported
 * through missed_.
 */
#include "worker/job_scheduler.hpp"

#include <condition_variable>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "worker/schedule.hpp"

namespace k5::worker {

namespace {
constexpr std::int64_t kWeek = 7 * 24 * 60;  // minutes
constexpr std::int64_t kDay = 24 * 60;
}  // namespace

JobScheduler::JobScheduler(std::shared_ptr<const JobStore> jobs, StartRun start, Missed missed, Clock clock)
    : jobs_(std::move(jobs)), start_(std::move(start)), missed_(std::move(missed)), clock_(std::move(clock)) {}

void JobScheduler::run_in_background() {
    thread_ = std::jthread([this](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        while (!stop.stop_requested()) {
            try {
                tick();
            } catch (const std::exception& e) {
                log_err(std::string("[worker] the scheduler skipped a tick: ") + e.what());
            }
            std::unique_lock lock(m);
            // The predicate is always false, so only the one-second timeout or a stop request ends
            // the wait; the stop_token lets stop() wake the thread at once instead of after a
            // second.
            cv.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        }
    });
}

void JobScheduler::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

bool JobScheduler::running(const std::string& job_id) {
    auto it = runs_.find(job_id);
    if (it == runs_.end()) return false;
    // A run that no longer exists counts as not running.
    auto run = it->second.lock();
    return run && !run->finished();
}

void JobScheduler::note_missed_while_closed(const Job& job, std::int64_t now_minute) {
    if (!job.last_run_at) return;
    const Schedule schedule = Schedule::parse(*job.schedule);
    // Converts milliseconds to the next whole minute in seconds: 90 000 ms gives (1 + 1) * 60 =
    // 120.
    std::int64_t from = (*job.last_run_at / 60000 + 1) * 60;
    from = std::max(from, now_minute - kWeek * 60);
    for (std::int64_t m = from; m < now_minute; m += 60)
        if (schedule.due(m)) {
            // Only the first due minute is recorded, so a long closure adds at most one missed
            // run.
            jobs_->missed(job.id, m * 1000);
            if (missed_) missed_(job, m * 1000);
            return;
        }
}

void JobScheduler::tick() {
    std::lock_guard lock(mu_);
    const std::int64_t now_ms = clock_();
    const std::int64_t now_minute = now_ms / 60000 * 60;
    const bool first = !last_minute_;
    // On the first tick since is one minute back, so only the current minute is scanned; older
    // minutes go through note_missed_while_closed instead.
    const std::int64_t since = first ? now_minute - 60 : *last_minute_;
    last_minute_ = now_minute;
    for (const Job& job : jobs_->list()) {
        if (!job.schedule || !job.enabled) continue;
        if (first) note_missed_while_closed(job, now_minute);
        const Schedule schedule = Schedule::parse(*job.schedule);
        bool due = false;
        // With the last tick at 600 and now at 720, minutes 660 and 720 are scanned; the loop
        // stops at the first due one, so a job starts at most once per tick.
        for (std::int64_t m = std::max(since + 60, now_minute - kDay * 60); m <= now_minute && !due; m += 60)
            due = schedule.due(m);
        if (!due) continue;
        if (running(job.id)) {
            jobs_->missed(job.id, now_ms);
            if (missed_) missed_(job, now_ms);
            continue;
        }
        try {
            // The run is remembered and ran is recorded only when start_ returns; a throwing start
            // counts as missed.
            runs_[job.id] = start_(job);
            jobs_->ran(job.id, now_ms);
        } catch (const AppError& e) {
            jobs_->missed(job.id, now_ms);
            if (missed_) missed_(job, now_ms);
            log_err("[worker] scheduled job could not start: " + e.detail());
        }
    }
}

}  // namespace k5::worker
