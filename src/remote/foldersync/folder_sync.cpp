/*
 * Compares and synchronises two folders, each either local or on a server reached through an SSH
 * session that OpenSide opens and closes. compare() scans both sides at once, compares and plans,
 * and keeps the request and plan under the compare id in a bounded map. run() removes that kept
 * plan before carrying it out, so it can run only once. compare_and_run() does all of this inside
 * one transfer, and run_again() resumes a queue entry from its stored job. run_kept stores the
 * remaining plan in the queue so that a stopped run can continue from where it stopped.
 */
#include "remote/foldersync/folder_sync.hpp"

#include <cstdlib>

#include "core/app_error.hpp"
#include "remote/foldersync/file_hashes.hpp"
#include "remote/foldersync/folder_tree.hpp"
#include "remote/foldersync/sync_job.hpp"
#include "remote/foldersync/sync_runner.hpp"
#include "remote/queue/followed_transfer.hpp"
#include "remote/scp/file_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "remote/transfer/transfer_run.hpp"

namespace k5 {

namespace {

// At most this many plans are kept; beyond it the oldest compare id is dropped.
constexpr std::size_t kKeptPlans = 16;

// "~" and "~/..." as a shell takes them: the user's home here; on a server, the login folder, where its
// relative paths start.
std::string home_expanded(const std::string& path, bool remote) {
    // Only "~" itself and paths beginning "~/" are expanded; "~name" is returned unchanged. On a
    // server, "~/src" becomes "src" and "~" becomes "."; locally, with HOME=/h, "~/src" becomes
    // "/h/src".
    if (path != "~" && path.rfind("~/", 0) != 0) return path;
    std::string rest = path.size() > 2 ? path.substr(2) : "";
    if (remote) return rest.empty() ? "." : rest;
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw AppError::invalid_input("The home folder is not known: HOME is not set");
    return rest.empty() ? std::string(home) : std::string(home) + "/" + rest;
}

FolderSpec spec_from_json(const Json& j, const char* side) {
    // The path must be a non-empty string; a missing, empty or non-string path is refused.
    if (!j.is_object() || !j.contains("path") || !j["path"].is_string() || j["path"].get<std::string>().empty())
        throw AppError::invalid_input(std::string("The ") + side + " folder needs a path");
    FolderSpec s;
    // A serverId that is not a string is ignored, so that side is taken as local.
    if (j.contains("serverId") && j["serverId"].is_string()) s.server_id = j["serverId"].get<std::string>();
    s.path = home_expanded(j["path"].get<std::string>(), s.server_id.has_value());
    return s;
}

// One side of the call: its session opened for the call and closed after it.
class OpenSide {
public:
    // A local side opens no session and keeps only its root.
    OpenSide(const FolderSpec& spec, SSHManager& ssh, FileSessions& files, EventSink& events) : ssh_(ssh) {
        side.root = spec.path;
        if (!spec.server_id) return;
        session_ = ssh.connect(*spec.server_id, events, std::nullopt, std::nullopt, SSHManager::Logging::Off);
        side.remote = files.open(session_);
    }
    // The remote handle is released before the session it works on is disconnected.
    ~OpenSide() {
        side.remote.reset();
        if (!session_.empty()) ssh_.disconnect(session_);
    }
    // Copying is deleted because each copy would disconnect the same session.
    OpenSide(const OpenSide&) = delete;
    OpenSide& operator=(const OpenSide&) = delete;

    FolderTree scan(std::stop_token stop, const ScanProgress& progress) const {
        return side.remote ? scan_remote_tree(*side.remote, side.root, stop, progress)
                           : scan_local_tree(side.root, stop, progress);
    }
    HashFiles hasher(std::stop_token stop) const {
        // The hasher captures `this`, so it must not be called after this OpenSide is gone.
        return [this, stop](const std::vector<std::string>& paths) {
            if (side.remote) return sha256_of_remote_files(*side.remote, side.root, paths, stop);
            std::vector<std::string> out;
            for (const auto& p : paths) out.push_back(sha256_of_local_file(tree_path(side.root, p), stop));
            return out;
        };
    }

    SyncSide side;

private:
    SSHManager& ssh_;
    std::string session_;
};

Comparison compare_sides(const std::string& id, const OpenSide& left, const OpenSide& right,
                         const CompareOptions& options, std::stop_token stop, EventSink& events) {
    static constexpr const char* kSides[] = {"left", "right"};
    // During scan_both each side's counts are written only by the thread scanning that side;
    // afterwards they are written only by this thread.
    CompareCounts counts[2];  // each side's own, written by the thread reading it
    auto progress = [&](int side) {
        return [&, side](std::size_t n) {
            counts[side].entries = n;
            emit_compare_progress(events, id, kSides[side], counts[side]);
        };
    };
    // scan_both runs the right scan on a second thread while the left one runs here.
    auto [l, r] =
        scan_both([&] { return left.scan(stop, progress(0)); }, [&] { return right.scan(stop, progress(1)); });
    // The last count of each side, which the scan does not send unless it falls on a step.
    progress(0)(l.size());
    progress(1)(r.size());
    // Called by compare_trees after each hashed batch with the side, the files hashed so far and
    // the total to hash.
    auto hashed = [&](int side, std::size_t done, std::size_t of) {
        counts[side].hashed = done;
        counts[side].to_hash = of;
        emit_compare_progress(events, id, kSides[side], counts[side]);
    };
    return compare_trees(l, r, options, left.hasher(stop), right.hasher(stop), hashed);
}

}  // namespace

void emit_compare_progress(EventSink& events, const std::string& compare_id, const char* side,
                           const CompareCounts& counts) {
    events.emit("folder-compare-progress", Json{{"compare_id", compare_id},
                                                {"side", side},
                                                {"entries", counts.entries},
                                                {"hashed", counts.hashed},
                                                {"to_hash", counts.to_hash}});
}

SyncRequest sync_request_from_json(const Json& j) {
    if (!j.is_object()) throw AppError::invalid_input("A folder comparison needs its two folders");
    SyncRequest r;
    r.left = spec_from_json(j.value("left", Json()), "left");
    r.right = spec_from_json(j.value("right", Json()), "right");
    if (j.contains("toleranceSeconds") && j["toleranceSeconds"].is_number_integer())
        r.options.tolerance_seconds = std::max<std::int64_t>(0, j["toleranceSeconds"].get<std::int64_t>());
    r.options.content_check = j.value("contentCheck", false);
    if (j.contains("direction") && j["direction"].is_string())
        r.direction = sync_direction(j["direction"].get<std::string>());
    r.deletes = j.value("deletes", false);
    return r;
}

FolderSync::FolderSync(std::shared_ptr<SSHManager> ssh, std::shared_ptr<FileSessions> files,
                       std::shared_ptr<TransferRegistry> transfers, std::shared_ptr<TransferQueue> queue)
    : ssh_(std::move(ssh)), files_(std::move(files)), transfers_(std::move(transfers)), queue_(std::move(queue)) {}

namespace {

TransferEndpoint endpoint_of(const FolderSpec& side) {
    // A server side becomes an Sftp endpoint carrying its server id; a local side carries an empty
    // id.
    return {side.server_id ? EndpointKind::Sftp : EndpointKind::Local, side.server_id.value_or(""), side.path};
}

}  // namespace

void FolderSync::as_transfer(const SyncRequest& request, const std::string& transfer_id, EventSink& events,
                             const std::function<void(const TransferControl&)>& body) {
    QueueEntry e;
    e.id = transfer_id;
    e.source = endpoint_of(request.left);
    e.destination = endpoint_of(request.right);
    e.folder = true;
    e.origin = "sync";
    run_followed_transfer(transfers_, events, transfer_id, "", FollowedBy{queue_, e, true}, body);
}

SyncOutcome FolderSync::run_kept(const std::string& id, const SyncRequest& request, const SyncPlan& plan,
                                 const SyncSides& sides, const TransferControl& c) {
    // Without a queue there is nowhere to keep the plan, so it simply runs.
    if (!queue_) return run_sync(sides.left, sides.right, plan, c);
    // The whole plan is stored before running, so even a stop before any step finishes leaves a
    // resumable job.
    queue_->keep_job(id, sync_job_json(request, &plan));
    SyncLedger ledger(plan);
    try {
        SyncOutcome outcome = run_sync(sides.left, sides.right, plan, c, &ledger);
        // On success the kept job is cleared with a null Json.
        queue_->keep_job(id, Json());
        return outcome;
    } catch (...) {
        // On any exception, cancellation included, the steps the ledger has not recorded as done
        // are stored, and the exception is rethrown.
        SyncPlan rest = ledger.rest();
        queue_->keep_job(id, sync_job_json(request, &rest));
        throw;
    }
}

Json FolderSync::compare(const std::string& compare_id, const SyncRequest& request, EventSink& events) {
    // Registering the compare id makes the comparison cancellable under that id; its token reaches
    // the scans and the hashers.
    auto registration = transfers_->add(compare_id, "");
    OpenSide left(request.left, *ssh_, *files_, events);
    OpenSide right(request.right, *ssh_, *files_, events);
    Comparison c = compare_sides(compare_id, left, right, request.options, registration.token(), events);
    SyncPlan plan = plan_sync(c, request.direction, request.deletes);
    Json answer{{"comparison", to_json(c)}, {"plan", to_json(plan)}};
    // The lock covers only the kept plans; scanning and hashing above run without it.
    std::lock_guard lock(lock_);
    // Comparing again under an existing id replaces its plan without adding the id to `order_` a
    // second time.
    if (!plans_.count(compare_id)) order_.push_back(compare_id);
    plans_[compare_id] = Kept{request, std::move(plan)};
    // Keeping a 17th id drops the oldest one from both containers.
    while (order_.size() > kKeptPlans) {
        plans_.erase(order_.front());
        order_.pop_front();
    }
    return answer;
}

Json FolderSync::run(const std::string& compare_id, const std::string& transfer_id, EventSink& events) {
    Kept kept;
    {
        // The plan is taken out under the lock before it runs, so a second run() with the same id
        // gets NotFound.
        std::lock_guard lock(lock_);
        auto it = plans_.find(compare_id);
        if (it == plans_.end()) throw AppError::not_found("No comparison to synchronise: compare the folders again");
        kept = std::move(it->second);
        plans_.erase(it);
        std::erase(order_, compare_id);
    }
    OpenSide left(kept.request.left, *ssh_, *files_, events);
    OpenSide right(kept.request.right, *ssh_, *files_, events);
    SyncOutcome outcome;
    as_transfer(kept.request, transfer_id, events, [&](const TransferControl& c) {
        outcome = run_kept(transfer_id, kept.request, kept.plan, {left.side, right.side}, c);
    });
    return to_json(outcome);
}

Json FolderSync::compare_and_run(const SyncRequest& request, const std::string& transfer_id, EventSink& events) {
    OpenSide left(request.left, *ssh_, *files_, events);
    OpenSide right(request.right, *ssh_, *files_, events);
    Comparison c;
    SyncPlan plan;
    SyncOutcome outcome;
    as_transfer(request, transfer_id, events, [&](const TransferControl& control) {
        // The job is stored without a plan first, so a stop during the comparison leaves a job
        // that run_again compares and plans anew.
        if (queue_) queue_->keep_job(transfer_id, sync_job_json(request, nullptr));
        c = compare_sides(transfer_id, left, right, request.options, control.stop, events);
        plan = plan_sync(c, request.direction, request.deletes);
        outcome = run_kept(transfer_id, request, plan, {left.side, right.side}, control);
    });
    return {{"comparison", to_json(c)}, {"plan", to_json(plan)}, {"outcome", to_json(outcome)}};
}

void FolderSync::run_again(const QueueEntry& entry, const TransferControl& control, EventSink& events) {
    if (entry.job.is_null())
        throw AppError::invalid_input("This sync cannot run again from the queue: synchronise from Compare & Sync");
    SyncJob job = sync_job_from_json(entry.job);
    OpenSide left(job.request.left, *ssh_, *files_, events);
    OpenSide right(job.request.right, *ssh_, *files_, events);
    // No stored plan means the earlier run stopped before planning, so this compares and plans
    // again.
    if (!job.plan) {
        Comparison c = compare_sides(entry.id, left, right, job.request.options, control.stop, events);
        job.plan = plan_sync(c, job.request.direction, job.request.deletes);
    }
    // The bytes copied before count on, so the entry's bar goes on from where it stood.
    std::uint64_t before = entry.total > job.plan->copy_bytes ? entry.total - job.plan->copy_bytes : 0;
    TransferControl c = control;
    if (control.progress)
        c.progress = [&](std::uint64_t done, std::uint64_t total) { control.progress(before + done, before + total); };
    run_kept(entry.id, job.request, *job.plan, {left.side, right.side}, c);
}

}  // namespace k5
