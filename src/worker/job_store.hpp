#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"
#include "worker/run_request.hpp"

namespace k5::worker {

// A run saved under a name, to run again in one action or on its schedule.
struct Job {
    std::string id;
    std::string name;
    RunRequest request;
    std::optional<std::string> schedule;  // see Schedule; none: by hand only
    std::optional<std::int64_t> last_run_at;
    std::int64_t missed_runs = 0;  // scheduled minutes that passed without a run
    std::optional<std::int64_t> last_missed_at;
    std::string created_at, updated_at;
    bool enabled = true;  // off: the schedule is kept but not followed
};
Json to_json(const Job& job);

// The jobs of a profile; the request (targets, command, environment values) is stored encrypted. Every call
// throws AppError; create and update refuse a request that cannot run, a schedule that cannot be read, and
// a schedule on a job with sudo (its password is never kept) with InvalidInput.
class JobStore {
public:
    JobStore(std::shared_ptr<db::Pool> pool, std::shared_ptr<CryptoService> crypto)
        : pool_(std::move(pool)), crypto_(std::move(crypto)) {}

    Job create(const std::string& name, const RunRequest& request, const std::optional<std::string>& schedule) const;
    Job update(const std::string& id, const std::string& name, const RunRequest& request,
               const std::optional<std::string>& schedule) const;
    void remove(const std::string& id) const;
    // NotFound as get().
    void set_enabled(const std::string& id, bool enabled) const;
    // NotFound "Job not found: {id}".
    Job get(const std::string& id) const;
    std::vector<Job> list() const;  // by name
    // Writes jobs of a backup under their ids, in one transaction: over a job of that id (its run counts
    // kept), else as a new one. The jobs are checked as create would, except for targets (a restore may
    // leave a job with none, to be chosen again).
    void restore(const std::vector<Job>& jobs) const;
    // What restore checks of a job (name, request, schedule); throws AppError InvalidInput.
    static void check(const Job& job);
    void ran(const std::string& id, std::int64_t at_ms) const;
    void missed(const std::string& id, std::int64_t at_ms) const;

private:
    Job job_of(const db::Row& row) const;
    std::shared_ptr<db::Pool> pool_;
    std::shared_ptr<CryptoService> crypto_;
};

}  // namespace k5::worker
