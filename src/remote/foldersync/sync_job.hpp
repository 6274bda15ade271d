#pragma once
// A sync run as the queue keeps it, so it can run again after a pause, a failure or a restart of the app:
// its request and, once planned, what is left of its plan (the copies keep their source's time, so only
// what the person saw in the preview and what has not run yet). Stored in the queue entry, encrypted.
#include <optional>

#include "core/json.hpp"
#include "remote/foldersync/folder_sync.hpp"

namespace k5 {

struct SyncJob {
    SyncRequest request;
    std::optional<SyncPlan> plan;  // none: compared and planned when it runs (a saved pair's run)
};

Json sync_job_json(const SyncRequest& request, const SyncPlan* plan);
// AppError InvalidInput for a record that is not one.
SyncJob sync_job_from_json(const Json& j);

}  // namespace k5
