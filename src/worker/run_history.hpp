#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"
#include "worker/worker_run.hpp"

namespace k5::worker {

// Every ended run of the profile, newest first: its label, times and counts in clear; what ran where and each
// host's output encrypted. The history keeps at most the size the user sets (1 to 1,024 MiB of records,
// 64 by default); the oldest runs go first. All calls throw AppError (database, encryption).
class RunHistory {
public:
    static constexpr std::int64_t kDefaultLimitMib = 64;
    static constexpr std::int64_t kMaxLimitMib = 1024;

    RunHistory(std::shared_ptr<db::Pool> pool, std::shared_ptr<CryptoService> crypto)
        : pool_(std::move(pool)), crypto_(std::move(crypto)) {}

    // Keeps an ended run, then lets the oldest go past the limit.
    void save(const WorkerRun& run) const;
    // The runs whose label, command, host names or output hold `query` (case-blind; empty: all), newest
    // first, without their output: {id, label, jobId, startedAt, finishedAt, summary, text, hosts (names)}.
    Json list(const std::string& query) const;
    // One run whole: request, hosts with their output. NotFound "Run not found in the history: {id}".
    Json get(const std::string& id) const;
    // One run as a CSV document: one line per host.
    std::string csv(const std::string& id) const;
    void remove(const std::string& id) const;
    std::int64_t limit_mib() const;
    // InvalidInput outside 1..1,024.
    void set_limit_mib(std::int64_t mib) const;

private:
    Json open_record(const db::Row& row) const;
    void prune() const;

    std::shared_ptr<db::Pool> pool_;
    std::shared_ptr<CryptoService> crypto_;
};

// Text for a CSV cell: quoted when it must be, and a leading "=", "+", "-" or "@" escaped with "'", so a
// spreadsheet takes a host's output for text, never for a formula.
std::string csv_cell(const std::string& text);

}  // namespace k5::worker
