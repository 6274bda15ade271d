#pragma once
// Compare and synchronise two folders of the profile, each local or on a saved server (reached on an SSH
// session of its own, opened for the call and closed after it; SFTP, or SCP where the server has none).
//
// compare() answers the comparison and the plan for the asked direction, and keeps the plan under the
// compare id; run() carries out exactly that kept plan (what the person saw in the preview) as a transfer,
// with "transfer-progress", "transfer-complete" and cancel_transfer; followed in the queue, where it can be
// paused too, and what is left of its plan then runs again from there (run_again). A plan runs once.
// compare_and_run() is both in one call, for saved pairs. While it runs, a compare sends
// "folder-compare-progress" {compare_id, side, entries, hashed, to_hash} (entries read on that side, its
// files hashed so far and to hash) and can be cancelled under its compare id.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/event_sink.hpp"
#include "core/json.hpp"
#include "remote/foldersync/sync_plan.hpp"
#include "remote/foldersync/sync_runner.hpp"
#include "remote/queue/queue_entry.hpp"

namespace k5 {

class SSHManager;
class FileSessions;
class TransferQueue;
class TransferRegistry;
struct TransferControl;

struct FolderSpec {
    std::optional<std::string> server_id;  // none: this machine
    std::string path;
};

struct SyncRequest {
    FolderSpec left, right;
    CompareOptions options;
    SyncDirection direction = SyncDirection::LeftToRight;
    bool deletes = false;
};

// From {"left": {"serverId", "path"}, "right": ..., "toleranceSeconds", "contentCheck", "direction",
// "deletes"} (all but the sides optional). Throws AppError InvalidInput.
SyncRequest sync_request_from_json(const Json& j);

// What a comparison has done on one side so far.
struct CompareCounts {
    std::size_t entries = 0;  // read
    std::size_t hashed = 0;
    std::size_t to_hash = 0;
};
// "folder-compare-progress" for that side ("left", "right").
void emit_compare_progress(EventSink& events, const std::string& compare_id, const char* side,
                           const CompareCounts& counts);

class FolderSync {
public:
    // With a `queue`, each run is followed there as a "sync" entry (cancel works from it too).
    FolderSync(std::shared_ptr<SSHManager> ssh, std::shared_ptr<FileSessions> files,
               std::shared_ptr<TransferRegistry> transfers, std::shared_ptr<TransferQueue> queue = nullptr);

    // {"comparison": {entries, summary}, "plan": {actions, left_alone, copy_bytes}}
    Json compare(const std::string& compare_id, const SyncRequest& request, EventSink& events);
    // {"folders_made", "copied", "deleted", "bytes"}. AppError NotFound when no plan is kept under the id.
    Json run(const std::string& compare_id, const std::string& transfer_id, EventSink& events);
    // {"comparison", "plan", "outcome"}
    Json compare_and_run(const SyncRequest& request, const std::string& transfer_id, EventSink& events);
    // A "sync" entry of the queue resumed or retried: what is left of its kept plan (compared and planned
    // anew when its run stopped before it had one). AppError InvalidInput when the entry keeps no job.
    void run_again(const QueueEntry& entry, const TransferControl& control, EventSink& events);

private:
    struct SyncSides {
        const SyncSide& left;
        const SyncSide& right;
    };
    // run_sync() with what is left of the plan kept in the queue's entry `id` at every stop.
    SyncOutcome run_kept(const std::string& id, const SyncRequest& request, const SyncPlan& plan,
                         const SyncSides& sides, const TransferControl& c);

    // Runs `body` as transfer `transfer_id`, followed in the queue.
    void as_transfer(const SyncRequest& request, const std::string& transfer_id, EventSink& events,
                     const std::function<void(const TransferControl&)>& body);

    struct Kept {
        SyncRequest request;
        SyncPlan plan;
    };
    std::shared_ptr<SSHManager> ssh_;
    std::shared_ptr<FileSessions> files_;
    std::shared_ptr<TransferRegistry> transfers_;
    std::shared_ptr<TransferQueue> queue_;
    std::mutex lock_;
    std::map<std::string, Kept> plans_;  // the latest few, by compare id
    std::deque<std::string> order_;      // their ids, oldest first
};

}  // namespace k5
