#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "core/secret.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/mailbox.hpp"
#include "worker/host_output.hpp"
#include "worker/run_request.hpp"
#include "worker/targets.hpp"

namespace k5::worker {

enum class HostState { Waiting, Connecting, Running, Done, Failed, TimedOut, Unreachable, Cancelled };
// "waiting", "connecting", "running", "done", "failed", "timedOut", "unreachable", "cancelled".
const char* as_str(HostState s);
bool is_final(HostState s);

// One host of a run as the page and the history see it.
struct HostRecord {
    Target target;
    HostState state = HostState::Waiting;
    std::optional<int> exit_status;
    std::string error;  // why it failed, could not be reached or was stopped
    std::int64_t started_ms = 0;
    std::int64_t duration_ms = 0;
    BoundedOutput out, err;
};
// Without the output: states and sizes only.
Json host_summary_json(const HostRecord& h, std::size_t index);
// With the output kept, as text (ill-formed UTF-8 becomes U+FFFD), each with the truncation marker past its bound.
Json host_output_json(const HostRecord& h);

struct RunSummary {
    std::size_t total = 0, waiting = 0, active = 0, ok = 0, failed = 0, timed_out = 0, unreachable = 0, cancelled = 0;
};
Json to_json(const RunSummary& s);

// Opens a connection of its own to a saved server; throws AppError when it cannot.
using ConnectionOpener = std::function<std::shared_ptr<SshConnection>(const std::string& server_id)>;

class WorkerRun;
// What a run reports: `changed` hosts since the last report (all of them the first time), its summary, and
// whether it has ended. Called on the run's reporter thread, at most every 200 ms and once at the end.
using RunReporter =
    std::function<void(const WorkerRun& run, const Json& changed, const RunSummary& summary, bool finished)>;

// Where a run comes from, for the history: a job's name and id, or none.
struct RunOrigin {
    std::string label;
    std::string job_id;
};

// One run of one request on its targets. Starts at once: `concurrency` worker threads take the hosts in order,
// each host on a connection of its own, and a reporter thread sends what changed. Every thread is the run's
// own and joined by cancel_and_join() or the destructor. The sudo password lives here until the run ends.
class WorkerRun {
public:
    WorkerRun(std::string id, RunOrigin origin, RunRequest request, std::vector<Target> targets,
              std::optional<SecretText> sudo_password, ConnectionOpener open, RunReporter report);
    ~WorkerRun();
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    const std::string& id() const { return id_; }
    const RunRequest& request() const { return request_; }
    const RunOrigin& origin() const { return origin_; }
    std::int64_t started_at_ms() const { return started_at_ms_; }  // wall clock, ms since the epoch
    std::optional<std::int64_t> finished_at_ms() const;

    // Hosts not started yet end as cancelled; running ones are stopped on the host (their process group
    // signalled, their channel closed). Does not wait.
    void cancel();
    bool finished() const;
    void wait();
    void cancel_and_join();

    RunSummary summary() const;
    std::vector<Json> hosts_json() const;
    // NotFound-free: nullopt for an index past the end.
    std::optional<Json> host_output(std::size_t index) const;
    // A copy of every host's record, for the history once the run has ended.
    std::vector<HostRecord> records() const;

private:
    void work();
    void run_host(std::size_t index);
    void report_loop(std::stop_token stop);
    void finish_host(std::size_t index, HostState state, std::optional<int> exit, std::string error);
    void set_state(std::size_t index, HostState state);
    bool cancelled() const { return cancelled_.load(); }
    struct HostContext;
    void stream_host(std::size_t index, HostContext& host);

    const std::string id_;
    const RunOrigin origin_;
    const RunRequest request_;
    std::optional<SecretText> sudo_password_;  // under mu_; dropped once every host has started
    ConnectionOpener open_;
    RunReporter report_;
    std::int64_t started_at_ms_ = 0;
    std::chrono::steady_clock::time_point started_;

    mutable std::mutex mu_;
    std::condition_variable changed_cv_;
    std::vector<HostRecord> hosts_;
    std::vector<bool> dirty_;
    std::vector<std::shared_ptr<Signal>> wake_;  // a running host's channel signal, to wake it on cancel
    std::size_t next_ = 0;
    std::size_t workers_left_ = 0;
    std::optional<std::int64_t> finished_at_ms_;
    std::atomic<bool> cancelled_{false};

    std::vector<std::jthread> workers_;
    std::jthread reporter_;
};

}  // namespace k5::worker
