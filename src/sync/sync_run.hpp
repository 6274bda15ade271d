#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sync/backend.hpp"
#include "sync/replica.hpp"
#include "sync/sync_key.hpp"

namespace k5::sync {

// A batch taken from the replica, named and compressed once (stored so and sent so), kept until the
// back-end is known to hold it, so a retried upload sends it under the same name and sequence number.
struct PendingObject {
    std::string name;
    std::uint64_t seq = 0;
    std::vector<std::uint8_t> compressed;  // compress_batch (sealed_object.hpp)
};
PendingObject pending_object(const std::string& device, const Replica::OutgoingVersions& batch);
// Takes every batch of local versions waiting in the replica and names each onto `pending`; false when none
// waited.
bool name_pending(Replica& replica, std::vector<PendingObject>& pending);

// What one device keeps between runs, besides its replica.
struct SyncLedger {
    std::set<std::string> seen;             // objects taken in, refused, or covered by a snapshot taken in
    std::vector<std::string> seen_unsaved;  // the names added to `seen` since its owner last stored them
    std::vector<PendingObject> pending;     // own, not yet known stored
    std::set<std::string> pending_stored;   // the pending names the profile holds a row for
    std::vector<std::string> own;           // own objects on the back-end, oldest first
    std::size_t since_snapshot = 0;         // own change objects written since its last snapshot

    void see(const std::string& name) {
        if (seen.insert(name).second) seen_unsaved.push_back(name);
    }
};

struct SyncProgress {
    const char* phase;  // "Reading", "Sending"
    std::size_t done;
    std::size_t total;
};

// What a run did. `refused` holds the reason for each object refused; one that may be incomplete (truncated,
// or failing its authentication) is read again at the next sync, the others never.
struct SyncOutcome {
    std::size_t received = 0;
    std::size_t sent = 0;
    std::size_t waiting = 0;  // objects taken in while an earlier one of their device is still missing
    std::vector<std::string> refused;
    // For each device with changes missing: which (a later sync takes each as soon as it is read whole).
    std::vector<std::string> held;
    // For each device whose sequence went back this run: what happened (its changes are taken in all the same).
    std::map<std::string, std::string> went_back;
    std::vector<RecordKey> changed;
    std::size_t requests = 0;                  // calls on the back-end
    std::chrono::nanoseconds backend_time{0};  // spent waiting on them
};

struct SyncHooks {
    std::function<void(const SyncProgress&)> progress;
    // Called once every new object is read and merged into the replica (nothing of the back-end is taken
    // in before all of it was read), with the records whose state changed: the owner stores the replica,
    // the ledger and those records in one transaction. A throw ends the run; the owner then drops the
    // replica and ledger it holds in memory for the ones stored.
    std::function<void(const std::vector<RecordKey>&)> commit_incoming;
    // Called after new pending objects are named, before they are sent, and again once they are stored.
    std::function<void()> commit_outgoing;
};

// A device writes a snapshot of its whole state after this many change objects of its own, then removes
// its change objects and its older snapshot (the new one covers them).
inline constexpr std::size_t kSnapshotEvery = 64;

// One sync: reads every object not seen yet (snapshots first, then the change objects they do not
// cover), merges them, then sends the local versions waiting. Throws the back-end's error when it cannot
// be reached; whatever was read by then is not taken in, and what was not sent stays pending.
SyncOutcome sync_once(Backend& backend, const SyncKey& key, Replica& replica, SyncLedger& ledger,
                      const SyncHooks& hooks);

}  // namespace k5::sync
