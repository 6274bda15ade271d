#pragma once
// Carries out a synchronisation plan between two folders, each local or on a remote session. Copies keep
// their source's modification time, so the next comparison finds them the same. Progress counts the bytes
// of all the copies, which run on up to eight lanes; the stop ends the run after the file under way
// (TransferCancelled); the first failure ends it with that failure, what was done before it staying done.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "remote/foldersync/sync_plan.hpp"
#include "remote/transfer/remote_files.hpp"

namespace k5 {

struct SyncSide {
    std::string root;
    std::shared_ptr<RemoteFiles> remote;  // none: a local folder
};

struct SyncOutcome {
    std::uint64_t folders_made = 0;
    std::uint64_t copied = 0;
    std::uint64_t deleted = 0;
    std::uint64_t bytes = 0;
};

// Which of a plan's actions have been carried out, so a stopped run can go on with the rest. Thread-safe.
class SyncLedger {
public:
    explicit SyncLedger(const SyncPlan& plan) : plan_(plan), done_(plan.actions.size(), false) {}
    // `a` is one of the plan's own actions.
    void done(const SyncAction& a);
    // The plan's actions not carried out yet (a copy stopped half-way among them).
    SyncPlan rest() const;

private:
    const SyncPlan& plan_;
    mutable std::mutex mu_;
    std::vector<bool> done_;
};

// With a `ledger` (made for `plan`), each action is noted there once carried out.
SyncOutcome run_sync(const SyncSide& left, const SyncSide& right, const SyncPlan& plan, const TransferControl& c,
                     SyncLedger* ledger = nullptr);

Json to_json(const SyncOutcome& o);

// True when every part of the relative path is a plain name (no "", ".", ".." and no "\\").
bool plain_relative_path(const std::string& path);

}  // namespace k5
