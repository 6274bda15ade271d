#pragma once
// Carries out a synchronisation plan between two folders, each local or on a remote session. Copies keep
// their source's modification time, so the next comparison finds them the same. Progress counts the bytes
// of all the copies, which run on up to eight lanes; the stop ends the run after the file under way
// (TransferCancelled); the first failure ends it with that failure, what was done before it staying done.
#include <cstdint>
#include <memory>
#include <string>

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

SyncOutcome run_sync(const SyncSide& left, const SyncSide& right, const SyncPlan& plan, const TransferControl& c);

Json to_json(const SyncOutcome& o);

// True when every part of the relative path is a plain name (no "", ".", ".." and no "\\").
bool plain_relative_path(const std::string& path);

}  // namespace k5
