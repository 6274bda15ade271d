/*
 * Keeps one profile's worker runs in a list, oldest first, guarded by one mutex. start checks the
 * request and the sudo password, resolves the targets and trims old ended runs. It then builds a
 * WorkerRun whose report callback emits "worker-run" events and calls the ended hook on the
 * finished report. get finds a run by id. close marks the set closed, takes the whole list and
 * cancels and joins the runs outside the lock; the destructor calls it.
 */
#include "worker/worker_runs.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"

namespace k5::worker {

WorkerRuns::WorkerRuns(EventSink& events, ConnectionOpener open, TargetResolver resolve, RunEnded ended)
    : events_(events), open_(std::move(open)), resolve_(std::move(resolve)), ended_(std::move(ended)) {}

WorkerRuns::~WorkerRuns() { close(); }

std::shared_ptr<WorkerRun> WorkerRuns::start(RunRequest request, std::optional<SecretText> sudo_password,
                                             RunOrigin origin) {
    check_request(request);
    auto targets = resolve_(request.targets);
    if (request.sudo && (!sudo_password || sudo_password->view().empty()))
        throw AppError::invalid_input("The sudo password is needed for a run with sudo");
    // A line break is refused even for a run without sudo, because this check runs before the
    // password is dropped on the next line.
    if (sudo_password && sudo_password->view().find('\n') != std::string_view::npos)
        throw AppError::invalid_input("The sudo password holds a line break");
    if (!request.sudo) sudo_password.reset();
    let_go_of_old_runs();
    auto report = [this](const WorkerRun& run, const Json& changed, const RunSummary& summary, bool finished) {
        events_.emit("worker-run",
                     {{"runId", run.id()}, {"hosts", changed}, {"summary", to_json(summary)}, {"finished", finished}});
        // The ended hook runs only for the finished report, and its exceptions are logged and
        // swallowed so they never leave the report callback.
        if (!finished || !ended_) return;
        try {
            ended_(run);
        } catch (const std::exception& e) {
            log_err(std::string("[worker] a run's end was not recorded: ") + e.what());
        }
    };
    std::lock_guard lock(mu_);
    // Checked under the same lock that close takes, so a run added here is always seen and
    // cancelled by close.
    if (closed_) throw AppError::auth("No active profile");
    auto run = std::make_shared<WorkerRun>(new_uuid_v4(), std::move(origin), std::move(request), std::move(targets),
                                           std::move(sudo_password), open_, std::move(report));
    runs_.push_back(run);
    return run;
}

std::shared_ptr<WorkerRun> WorkerRuns::get(const std::string& id) const {
    std::lock_guard lock(mu_);
    for (const auto& run : runs_)
        if (run->id() == id) return run;
    throw AppError::not_found("Run not found: " + echoed(id));
}

void WorkerRuns::let_go_of_old_runs() {
    // Declared before the lock_guard, so it is destroyed after the lock is released.
    std::vector<std::shared_ptr<WorkerRun>> gone;  // joined here, outside the lock
    std::lock_guard lock(mu_);
    std::size_t ended = 0;
    for (const auto& run : runs_) ended += run->finished();
    // With 9 ended runs, the oldest two go (9→8→7) and the loop stops at 7.
    for (auto it = runs_.begin(); it != runs_.end() && ended >= kKeptRuns;) {
        if ((*it)->finished()) {
            gone.push_back(std::move(*it));
            it = runs_.erase(it);
            --ended;
        } else {
            ++it;
        }
    }
}

void WorkerRuns::close() {
    std::vector<std::shared_ptr<WorkerRun>> runs;
    {
        std::lock_guard lock(mu_);
        closed_ = true;
        runs.swap(runs_);
    }
    // Every run is cancelled before any is joined, so they wind down together rather than one
    // after another.
    for (auto& run : runs) run->cancel();
    for (auto& run : runs) run->cancel_and_join();
}

}  // namespace k5::worker
