/*
 * Keeps a profile's jobs in the worker_jobs table, with the request encrypted as JSON through the
 * profile's crypto service and decrypted in job_of on every read. create and update validate name,
 * targets, request and schedule before writing, and update, remove and set_enabled call get first,
 * so an unknown id throws NotFound before any write. restore checks and encrypts every job before
 * opening its transaction and upserts by id. ran and missed update the counters the scheduler
 * keeps, with no existence check.
 */
#include "worker/job_store.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "worker/schedule.hpp"

namespace k5::worker {

namespace {

void check_job_fields(const std::string& name, const RunRequest& request, const std::optional<std::string>& schedule) {
    // An empty name, or one of only spaces and tabs, is refused; the 200 limit counts bytes.
    if (name.find_first_not_of(" \t") == std::string::npos) throw AppError::invalid_input("The job needs a name");
    if (name.size() > 200) throw AppError::invalid_input("A job's name may be at most 200 characters");
    check_request(request);
    if (!schedule) return;
    // Called only for the exception an unreadable schedule throws; the parsed result is dropped.
    Schedule::parse(*schedule);
    if (request.sudo)
        throw AppError::invalid_input("A job with sudo cannot run on a schedule: its password is never kept");
}

// Targets are checked only here, not in check_job_fields, so restore, which goes through check,
// accepts a job whose targets were all dropped.
void check_job(const std::string& name, const RunRequest& request, const std::optional<std::string>& schedule) {
    if (request.targets.empty())
        throw AppError::invalid_input("Choose at least one server, a folder with servers or a label");
    check_job_fields(name, request, schedule);
}

Json optional_json(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json to_json(const Job& j) {
    return {{"id", j.id},
            {"name", j.name},
            {"request", to_json(j.request)},
            {"schedule", j.schedule ? Json(*j.schedule) : Json(nullptr)},
            {"lastRunAt", optional_json(j.last_run_at)},
            {"missedRuns", j.missed_runs},
            {"lastMissedAt", optional_json(j.last_missed_at)},
            {"createdAt", j.created_at},
            {"updatedAt", j.updated_at},
            {"enabled", j.enabled}};
}

Job JobStore::job_of(const db::Row& row) const {
    SecretText plain = crypto::decrypt(*crypto_, row.get<db::Blob>("request"));
    return {row.get<std::string>("id"),
            row.get<std::string>("name"),
            decode_json<RunRequest>(Json::parse(plain.view())),
            row.get<std::optional<std::string>>("schedule"),
            row.get<std::optional<std::int64_t>>("last_run_at"),
            row.get<std::int64_t>("missed_runs"),
            row.get<std::optional<std::int64_t>>("last_missed_at"),
            row.get<std::string>("created_at"),
            row.get<std::string>("updated_at"),
            row.get<bool>("enabled")};
}

Job JobStore::create(const std::string& name, const RunRequest& request,
                     const std::optional<std::string>& schedule) const {
    check_job(name, request, schedule);
    const std::string id = new_uuid_v4();
    // Counters, timestamps and enabled are not given here, so they take the table's values.
    pool_->execute("INSERT INTO worker_jobs (id, name, request, schedule) VALUES (?, ?, ?, ?)", id, name,
                   crypto::encrypt(*crypto_, to_json(request).dump()), schedule);
    // Read back through get so the fields the database filled come back with the job.
    return get(id);
}

Job JobStore::update(const std::string& id, const std::string& name, const RunRequest& request,
                     const std::optional<std::string>& schedule) const {
    check_job(name, request, schedule);
    get(id);
    pool_->execute(
        "UPDATE worker_jobs SET name = ?, request = ?, schedule = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?", name,
        crypto::encrypt(*crypto_, to_json(request).dump()), schedule, id);
    return get(id);
}

void JobStore::remove(const std::string& id) const {
    get(id);
    pool_->execute("DELETE FROM worker_jobs WHERE id = ?", id);
}

void JobStore::set_enabled(const std::string& id, bool enabled) const {
    get(id);
    pool_->execute("UPDATE worker_jobs SET enabled = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?", enabled, id);
}

Job JobStore::get(const std::string& id) const {
    auto row = pool_->query_optional("SELECT * FROM worker_jobs WHERE id = ?", id);
    if (!row) throw AppError::not_found("Job not found: " + echoed(id));
    return job_of(*row);
}

std::vector<Job> JobStore::list() const {
    std::vector<Job> out;
    // Ordered by name then id, so jobs with equal names keep a stable order.
    for (const db::Row& row : pool_->query("SELECT * FROM worker_jobs ORDER BY name, id")) out.push_back(job_of(row));
    return out;
}

void JobStore::check(const Job& job) { check_job_fields(job.name, job.request, job.schedule); }

void JobStore::restore(const std::vector<Job>& jobs) const {
    std::vector<db::Blob> sealed;
    // Every job is checked and encrypted before the transaction, so one bad job leaves the table
    // unchanged.
    for (const Job& job : jobs) {
        check(job);
        sealed.push_back(crypto::encrypt(*crypto_, to_json(job.request).dump()));
    }
    pool_->transaction([&](db::Connection& tx) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const Job& j = jobs[i];
            // On a conflict only name, request, schedule, enabled and updated_at change;
            // last_run_at, missed_runs, last_missed_at and created_at stay as they were.
            tx.execute(
                "INSERT INTO worker_jobs (id, name, request, schedule, enabled) VALUES (?, ?, ?, ?, ?) "
                "ON CONFLICT (id) DO UPDATE SET name = excluded.name, request = excluded.request, "
                "schedule = excluded.schedule, enabled = excluded.enabled, updated_at = CURRENT_TIMESTAMP",
                j.id, j.name, sealed[i], j.schedule, j.enabled);
        }
    });
}

void JobStore::ran(const std::string& id, std::int64_t at_ms) const {
    pool_->execute("UPDATE worker_jobs SET last_run_at = ? WHERE id = ?", at_ms, id);
}

void JobStore::missed(const std::string& id, std::int64_t at_ms) const {
    // The increment happens in SQL, so no read-modify-write is needed here; an unknown id changes
    // no row.
    pool_->execute("UPDATE worker_jobs SET missed_runs = missed_runs + 1, last_missed_at = ? WHERE id = ?", at_ms, id);
}

}  // namespace k5::worker
