#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sync/change_batch.hpp"
#include "sync/hlc.hpp"
#include "sync/record.hpp"

namespace k5::sync {

// The merge state of one device: every record with its versions, the local versions not yet sent, and how
// far each other device's batches have been taken in. Pure: no I/O, no locks (its owner holds one).
//
//   Replica a("dev-a");
//   a.write({"server", id}, doc);          // a local create or edit
//   auto batch = a.take_outgoing();        // the next batch to seal and upload
//   b.apply(*batch);                       // on another device: merged whatever the order of arrival
class Replica {
public:
    // merged: in its device's order; ahead: taken past an earlier batch of that device still missing;
    // went_back: new versions under a number taken already (the device, or the back-end, went back to an older
    // copy and numbers its batches again from there): taken in all the same.
    enum class Applied { merged, ahead, went_back };

    explicit Replica(std::string device, Hlc last = {});

    const std::string& device() const { return device_; }
    HlcClock& clock() { return clock_; }

    // A local create or edit with the record's whole document; nothing when it equals the current one.
    const Version* write(const RecordKey& key, Json document);
    // A local delete: a tombstone keeping the deleted document; nothing when absent or deleted already.
    const Version* remove(const RecordKey& key);
    // Brings an older version's document back as a new write.
    const Version* restore(const RecordKey& key, std::size_t version_index);

    // The next batch of local versions (at most `limit`), numbered after the last one taken; none when
    // nothing waits. Taking it is final: the caller keeps it until it is stored.
    std::optional<ChangeBatch> take_outgoing(std::size_t limit = 5000);
    // The same batch as its sequence number and the versions where this replica keeps them, valid until it
    // next changes: written out from there, nothing is copied.
    struct OutgoingVersions {
        std::uint64_t seq = 0;
        std::vector<const Version*> versions;
    };
    std::optional<OutgoingVersions> take_outgoing_versions(std::size_t limit = 5000);
    std::size_t outgoing_count() const { return outgoing_.size(); }

    // Merges another device's batch, whatever batches of that device are still missing: each record's state
    // is a function of its versions alone, so an earlier batch taken later changes nothing a later one decided.
    // A batch of this device's own beyond its numbering (from a later copy of this device) is taken back and
    // the numbering goes on after it. Throws SyncRefused (sync_error.hpp) for a replayed batch (every version of
    // it known under a sequence number taken already) or one whose clocks do not move forward; nothing changes
    // then. `changed` gets the records whose state changed.
    Applied apply(ChangeBatch batch, std::vector<RecordKey>* changed = nullptr);
    // Every record and how far each device is taken in.
    ChangeBatch snapshot() const;

    const std::map<RecordKey, RecordState>& records() const { return records_; }
    const RecordState* find(const RecordKey& key) const;
    const std::map<std::string, DeviceProgress>& progress() const { return progress_; }

    // Restores a device's persisted state: its records, every device's progress (its own numbering among
    // them) and the local versions not yet taken (each one of `versions` too).
    void load(std::vector<Version> versions, std::map<std::string, DeviceProgress> progress,
              const std::vector<Version>& outgoing);
    // The records that gained a version since the last call (local or merged), for storing them.
    std::set<RecordKey> take_touched() { return std::exchange(touched_, {}); }
    // The records where a merge since the last call set aside a concurrent edit of another device's.
    std::set<RecordKey> take_set_aside() { return std::exchange(set_aside_, {}); }

private:
    const Version* record_local(const RecordKey& key, Json document, bool deleted, bool every_field);
    const Version* own_version(const RecordKey& key, Hlc hlc) const;
    bool merge(Version version, std::vector<RecordKey>* changed);
    void check_batch(const ChangeBatch& batch, Hlc after) const;
    bool known(const ChangeBatch& batch) const;
    Applied apply_own(ChangeBatch& batch, std::vector<RecordKey>* changed);
    void merge_batch(ChangeBatch& batch, std::vector<RecordKey>* changed);
    Applied apply_snapshot(ChangeBatch& batch, std::vector<RecordKey>* changed);

    std::string device_;
    HlcClock clock_;
    std::map<RecordKey, RecordState> records_;
    // The local versions not yet taken, by record and clock: the versions themselves are the records' (a first
    // sync writes every record, and a second copy of each cost as much as the rest of it).
    std::vector<std::pair<RecordKey, Hlc>> outgoing_;
    std::map<std::string, DeviceProgress> progress_;  // this device's own last batch too
    std::set<RecordKey> touched_;
    std::set<RecordKey> set_aside_;
};

}  // namespace k5::sync
