/*
 * Runs one request on many hosts and keeps their states for the page and the history. The
 * constructor builds a record per target and starts the workers and the reporter. Each worker
 * claims the next waiting host under mu_, and set_state and finish_host update that record and
 * mark it dirty. report_loop gathers the dirty records for the reporter callback. The last worker
 * to leave sets finished_at_ms_, which ends wait() and lets the reporter send its final report.
 */
#include "worker/worker_run.hpp"

#include <algorithm>

#include "core/app_error.hpp"
#include "core/utf8.hpp"

namespace k5::worker {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReportEvery = std::chrono::milliseconds(200);

std::int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Ill-formed bytes are replaced so the text is valid UTF-8, and the marker follows whatever was
// kept.
std::string shown(const BoundedOutput& o) {
    std::string text = utf8_lossy(o.kept());
    if (o.truncated()) text += kTruncatedMarker;
    return text;
}

}  // namespace

const char* as_str(HostState s) {
    switch (s) {
        case HostState::Waiting:
            return "waiting";
        case HostState::Connecting:
            return "connecting";
        case HostState::Running:
            return "running";
        case HostState::Done:
            return "done";
        case HostState::Failed:
            return "failed";
        case HostState::TimedOut:
            return "timedOut";
        case HostState::Unreachable:
            return "unreachable";
        case HostState::Cancelled:
            return "cancelled";
    }
    return "failed";
}

// Unreachable counts as final, so a host that could not be reached keeps that state for the whole
// run.
bool is_final(HostState s) { return s != HostState::Waiting && s != HostState::Connecting && s != HostState::Running; }

Json host_summary_json(const HostRecord& h, std::size_t index) {
    return {{"index", index},
            {"serverId", h.target.server_id},
            {"name", h.target.name},
            {"host", h.target.host},
            {"port", h.target.port},
            {"state", as_str(h.state)},
            {"exitStatus", h.exit_status ? Json(*h.exit_status) : Json(nullptr)},
            {"error", h.error},
            {"durationMs", h.duration_ms},
            {"stdoutBytes", h.out.seen()},
            {"stderrBytes", h.err.seen()},
            {"truncated", h.out.truncated() || h.err.truncated()}};
}

Json host_output_json(const HostRecord& h) {
    return {{"stdout", shown(h.out)},
            {"stderr", shown(h.err)},
            {"stdoutTruncated", h.out.truncated()},
            {"stderrTruncated", h.err.truncated()},
            {"boundBytes", h.out.bound()}};
}

Json to_json(const RunSummary& s) {
    return {
        {"total", s.total},   {"waiting", s.waiting},    {"active", s.active},           {"ok", s.ok},
        {"failed", s.failed}, {"timedOut", s.timed_out}, {"unreachable", s.unreachable}, {"cancelled", s.cancelled}};
}

WorkerRun::WorkerRun(std::string id, RunOrigin origin, RunRequest request, std::vector<Target> targets,
                     std::optional<SecretText> sudo_password, ConnectionOpener open, RunReporter report)
    : id_(std::move(id)),
      origin_(std::move(origin)),
      request_(std::move(request)),
      sudo_password_(std::move(sudo_password)),
      open_(std::move(open)),
      report_(std::move(report)),
      started_at_ms_(wall_ms()),
      started_(Clock::now()) {
    // Both streams of every host get the same bound, which is derived from the host count.
    const std::size_t bound = kept_per_stream(targets.size());
    std::size_t reachable = 0;
    for (auto& t : targets) {
        HostRecord h{std::move(t), HostState::Waiting, {}, {}, 0, 0, BoundedOutput(bound), BoundedOutput(bound)};
        // A target already named unreachable is final from the start; no worker claims it and it
        // does not count toward the number of threads.
        if (!h.target.unreachable.empty()) {
            h.state = HostState::Unreachable;
            h.error = h.target.unreachable;
        } else {
            ++reachable;
        }
        hosts_.push_back(std::move(h));
    }
    // Every flag starts set, so the first report carries every host.
    dirty_.assign(hosts_.size(), true);
    wake_.resize(hosts_.size());
    // There are never more threads than reachable hosts; with none, the run is finished at once,
    // its password is dropped, and the reporter's first report is also its last.
    workers_left_ = std::min(reachable, request_.concurrency);
    if (workers_left_ == 0) {
        finished_at_ms_ = wall_ms();
        sudo_password_.reset();
    }
    // The threads capture this, so hosts_, dirty_ and wake_ must keep their size for the life of
    // the run.
    for (std::size_t i = 0; i < workers_left_; ++i) workers_.emplace_back([this] { work(); });
    reporter_ = std::jthread([this](std::stop_token stop) { report_loop(stop); });
}

WorkerRun::~WorkerRun() { cancel_and_join(); }

void WorkerRun::cancel_and_join() {
    // cancel comes first so that waiting hosts end quickly and running ones are woken; the workers
    // are joined before the reporter, which returns once it sees the finish that the last worker
    // sets.
    cancel();
    for (auto& w : workers_)
        if (w.joinable()) w.join();
    if (reporter_.joinable()) reporter_.join();
}

void WorkerRun::cancel() {
    cancelled_ = true;
    std::vector<std::shared_ptr<Signal>> wake;
    {
        std::lock_guard lock(mu_);
        // The signals are copied under mu_ and notified after it is released; an empty slot
        // belongs to a host with no running channel.
        wake = wake_;
    }
    for (auto& s : wake)
        if (s) s->notify();
    changed_cv_.notify_all();
}

bool WorkerRun::finished() const {
    std::lock_guard lock(mu_);
    return finished_at_ms_.has_value();
}

std::optional<std::int64_t> WorkerRun::finished_at_ms() const {
    std::lock_guard lock(mu_);
    return finished_at_ms_;
}

void WorkerRun::wait() {
    std::unique_lock lock(mu_);
    changed_cv_.wait(lock, [&] { return finished_at_ms_.has_value(); });
}

RunSummary WorkerRun::summary() const {
    std::lock_guard lock(mu_);
    RunSummary s;
    s.total = hosts_.size();
    for (const auto& h : hosts_) {
        switch (h.state) {
            case HostState::Waiting:
                ++s.waiting;
                break;
            case HostState::Connecting:
            case HostState::Running:
                ++s.active;
                break;
            case HostState::Done:
                ++s.ok;
                break;
            case HostState::Failed:
                ++s.failed;
                break;
            case HostState::TimedOut:
                ++s.timed_out;
                break;
            case HostState::Unreachable:
                ++s.unreachable;
                break;
            case HostState::Cancelled:
                ++s.cancelled;
                break;
        }
    }
    return s;
}

std::vector<Json> WorkerRun::hosts_json() const {
    std::lock_guard lock(mu_);
    std::vector<Json> out;
    for (std::size_t i = 0; i < hosts_.size(); ++i) out.push_back(host_summary_json(hosts_[i], i));
    return out;
}

std::optional<Json> WorkerRun::host_output(std::size_t index) const {
    std::lock_guard lock(mu_);
    if (index >= hosts_.size()) return std::nullopt;
    return host_output_json(hosts_[index]);
}

std::vector<HostRecord> WorkerRun::records() const {
    std::lock_guard lock(mu_);
    return hosts_;
}

void WorkerRun::work() {
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard lock(mu_);
            while (next_ < hosts_.size() && hosts_[next_].state != HostState::Waiting) ++next_;
            if (next_ == hosts_.size()) break;
            index = next_++;
        }
        // After cancel, each host that is still waiting is ended here as cancelled, without
        // opening a connection.
        if (cancelled())
            finish_host(index, HostState::Cancelled, std::nullopt, "cancelled before it started");
        else
            run_host(index);
    }
    std::lock_guard lock(mu_);
    // Only the last worker to leave records the end, drops the sudo password and wakes wait() and
    // the reporter.
    if (--workers_left_ == 0) {
        finished_at_ms_ = wall_ms();
        sudo_password_.reset();
        changed_cv_.notify_all();
    }
}

void WorkerRun::set_state(std::size_t index, HostState state) {
    std::lock_guard lock(mu_);
    auto& h = hosts_[index];
    h.state = state;
    if (state == HostState::Connecting)
        h.started_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
    dirty_[index] = true;
}

void WorkerRun::finish_host(std::size_t index, HostState state, std::optional<int> exit, std::string error) {
    std::lock_guard lock(mu_);
    auto& h = hosts_[index];
    h.state = state;
    h.exit_status = exit;
    h.error = std::move(error);
    // A host cancelled before it started keeps started_ms at 0, and so gets a duration of 0 rather
    // than the age of the run.
    if (h.started_ms || state != HostState::Cancelled)
        h.duration_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() - h.started_ms;
    // Once the signal is dropped, a later cancel no longer wakes this host.
    wake_[index].reset();
    dirty_[index] = true;
}

void WorkerRun::report_loop(std::stop_token stop) {
    for (;;) {
        Json changed = Json::array();
        bool done = false;
        {
            std::unique_lock lock(mu_);
            // Waits at most 200 ms, less if the run finishes; the dirty flags are read and cleared
            // in one locked step, so no change is reported twice.
            changed_cv_.wait_for(lock, kReportEvery, [&] { return finished_at_ms_.has_value(); });
            done = finished_at_ms_.has_value();
            for (std::size_t i = 0; i < hosts_.size(); ++i)
                if (dirty_[i]) {
                    changed.push_back(host_summary_json(hosts_[i], i));
                    dirty_[i] = false;
                }
        }
        // The callback runs after mu_ is released, which summary() needs because it takes mu_
        // itself; with no change and no end nothing is sent, and the pass that sees the end always
        // reports before returning.
        if ((!changed.empty() || done) && report_) report_(*this, changed, summary(), done);
        if (done || stop.stop_requested()) return;
    }
}

}  // namespace k5::worker
