#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.hpp"
#include "worker/worker_run.hpp"

namespace k5::worker {

// The runs of an open profile: started, followed and stopped by id. Each run reports to the page as the
// event "worker-run" {runId, hosts (the changed ones), summary, finished}. The last kKeptRuns ended runs
// stay for their output; older ended ones are let go as new ones start.
class WorkerRuns {
public:
    static constexpr std::size_t kKeptRuns = 8;
    // Called on the run's own thread once it has ended (the history keeps it).
    using RunEnded = std::function<void(const WorkerRun& run)>;

    // Which servers a selection comes to, and which of them cannot be reached (see resolve_targets).
    using TargetResolver = std::function<std::vector<Target>(const TargetSelection&)>;

    WorkerRuns(EventSink& events, ConnectionOpener open, TargetResolver resolve, RunEnded ended = {});
    ~WorkerRuns();
    WorkerRuns(const WorkerRuns&) = delete;
    WorkerRuns& operator=(const WorkerRuns&) = delete;

    std::vector<Target> resolve(const TargetSelection& selection) const { return resolve_(selection); }
    // Starts a run on the request's targets. AppError InvalidInput for a request that cannot run or asks for
    // sudo without a password; the resolver's errors; Authentication once closed.
    std::shared_ptr<WorkerRun> start(RunRequest request, std::optional<SecretText> sudo_password,
                                     RunOrigin origin = {});
    // AppError NotFound "Run not found: {id}" for one that is not (or no longer) kept.
    std::shared_ptr<WorkerRun> get(const std::string& id) const;
    // Cancels every run and waits for their threads; later starts are refused.
    void close();

private:
    void let_go_of_old_runs();

    EventSink& events_;
    ConnectionOpener open_;
    TargetResolver resolve_;
    RunEnded ended_;
    mutable std::mutex mu_;
    std::vector<std::shared_ptr<WorkerRun>> runs_;  // oldest first
    bool closed_ = false;
};

}  // namespace k5::worker
