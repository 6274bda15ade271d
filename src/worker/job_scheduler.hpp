#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "worker/job_store.hpp"
#include "worker/worker_run.hpp"

namespace k5::worker {

// Starts the scheduled jobs of a profile while the app runs. Never two runs of one job at once: a minute due
// while the job's last run still goes is skipped and noted as missed, and so, once, are minutes that passed
// while the app was not running (up to a week back).
class JobScheduler {
public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch
    using StartRun = std::function<std::shared_ptr<WorkerRun>(const Job&)>;
    using Missed = std::function<void(const Job&, std::int64_t at_ms)>;

    JobScheduler(std::shared_ptr<const JobStore> jobs, StartRun start, Missed missed, Clock clock);
    ~JobScheduler() { stop(); }
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // A thread of the scheduler's own that ticks every second, until stop().
    void run_in_background();
    void stop();
    // Starts the jobs due in the whole minutes since the last tick, the current one included.
    void tick();

private:
    void note_missed_while_closed(const Job& job, std::int64_t now_minute);
    bool running(const std::string& job_id);

    std::shared_ptr<const JobStore> jobs_;
    StartRun start_;
    Missed missed_;
    Clock clock_;
    std::mutex mu_;
    std::optional<std::int64_t> last_minute_;  // seconds since the epoch, a whole minute
    std::map<std::string, std::weak_ptr<WorkerRun>> runs_;
    std::jthread thread_;
};

}  // namespace k5::worker
