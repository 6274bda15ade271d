/*
 * Turns a sync request, and optionally what is left of its plan, into JSON and back for the queue.
 * The request's sides, options, direction and delete flag go under "request". The plan, when
 * given, is a "plan" array of compact six-element action arrays. Reading rebuilds the request
 * through sync_request_from_json and sums the plan's copy_bytes again from its copies.
 */
#include "remote/foldersync/sync_job.hpp"

#include "core/app_error.hpp"

namespace k5 {

namespace {

// A local side has no server_id, so its object carries only the path.
Json side_json(const FolderSpec& side) {
    Json out{{"path", side.path}};
    if (side.server_id) out["serverId"] = *side.server_id;
    return out;
}

// [op, to_right, path, size, mtime, folder]: a plan may hold many thousand actions.
Json action_json(const SyncAction& a) {
    // The element order here must match the indexes action_from_json reads; op is stored as the
    // enum's integer value.
    return Json::array({static_cast<int>(a.op), a.to_right, a.path, a.size, a.mtime, a.folder});
}

// Elements of the wrong JSON type make get throw a Json::exception, which sync_job_from_json turns
// into the same InvalidInput error.
SyncAction action_from_json(const Json& j) {
    if (!j.is_array() || j.size() != 6) throw AppError::invalid_input("Invalid sync job");
    SyncAction a;
    int op = j[0].get<int>();
    // Op is checked against the enum's range before the cast, so a stored 3 or -1 is refused
    // rather than becoming an Op that no code handles.
    if (op < 0 || op > static_cast<int>(SyncAction::Op::Delete)) throw AppError::invalid_input("Invalid sync job");
    a.op = static_cast<SyncAction::Op>(op);
    a.to_right = j[1].get<bool>();
    a.path = j[2].get<std::string>();
    a.size = j[3].get<std::uint64_t>();
    a.mtime = j[4].get<std::int64_t>();
    a.folder = j[5].get<bool>();
    return a;
}

}  // namespace

Json sync_job_json(const SyncRequest& r, const SyncPlan* plan) {
    Json request{{"left", side_json(r.left)},
                 {"right", side_json(r.right)},
                 {"toleranceSeconds", r.options.tolerance_seconds},
                 {"contentCheck", r.options.content_check},
                 {"direction", direction_name(r.direction)},
                 {"deletes", r.deletes}};
    Json out{{"request", std::move(request)}};
    if (plan) {
        Json actions = Json::array();
        for (const auto& a : plan->actions) actions.push_back(action_json(a));
        out["plan"] = std::move(actions);
    }
    return out;
}

SyncJob sync_job_from_json(const Json& j) {
    if (!j.is_object() || !j.contains("request")) throw AppError::invalid_input("Invalid sync job");
    // The request is read outside the try, so its own errors pass through unchanged; a record
    // without "plan" yields a job that is compared and planned when it runs.
    SyncJob job{sync_request_from_json(j["request"]), std::nullopt};
    if (!j.contains("plan")) return job;
    try {
        SyncPlan plan;
        for (const auto& a : j["plan"]) {
            plan.actions.push_back(action_from_json(a));
            // copy_bytes is not stored, so it is summed again from the sizes of the Copy actions.
            if (plan.actions.back().op == SyncAction::Op::Copy) plan.copy_bytes += plan.actions.back().size;
        }
        job.plan = std::move(plan);
    } catch (const Json::exception&) {
        throw AppError::invalid_input("Invalid sync job");
    }
    return job;
}

}  // namespace k5
