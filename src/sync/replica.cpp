/*
 * Implements the replica's local writes, its outgoing batches and the merging of other devices'
 * batches. Local writes, removes and restores all go through record_local, which stamps a version
 * with the clock and the record's seen list, queues its key and clock in outgoing_, and merges it
 * like any other version. apply routes a batch to apply_snapshot, apply_own or the per-device
 * path, which checks clocks against the device's DeviceProgress and then either advances that
 * progress or notes the batch as ahead. merge is the one place a version joins a RecordState,
 * feeding touched_, set_aside_ and the caller's changed list.
 */
#include "sync/replica.hpp"

#include <algorithm>

#include "sync/sync_error.hpp"

namespace k5::sync {
namespace {

std::string seq_text(const ChangeBatch& batch) {
    return "batch " + std::to_string(batch.seq) + " of device " + batch.device;
}

// Both directions are asked because set_aside_by answers only when its first argument comes later
// in the merge order, and the incoming version may fall before or after each kept one.
bool concurrent_with_any(const RecordState& state, const Version& incoming) {
    return std::ranges::any_of(state.versions(), [&](const Version& known) {
        return !set_aside_by(incoming, known).empty() || !set_aside_by(known, incoming).empty();
    });
}

}  // namespace

Replica::Replica(std::string device, Hlc last) : device_(std::move(device)), clock_(last) {}

const RecordState* Replica::find(const RecordKey& key) const {
    auto it = records_.find(key);
    // A state with no versions counts as absent, so callers never reach latest() on an empty list.
    return it == records_.end() || it->second.versions().empty() ? nullptr : &it->second;
}

const Version* Replica::write(const RecordKey& key, Json document) {
    const RecordState* state = find(key);
    // An absent or deleted record is written as a create (every_field), so its whole document
    // decides the record's fields.
    const bool live = state && !state->deleted();
    if (live && changed_fields(state->document(), document).empty()) return nullptr;
    return record_local(key, std::move(document), false, !live);
}

const Version* Replica::remove(const RecordKey& key) {
    const RecordState* state = find(key);
    // The tombstone keeps the current document as its fields, which restore can bring back later.
    if (!state || state->deleted()) return nullptr;
    return record_local(key, state->document(), true, false);
}

const Version* Replica::restore(const RecordKey& key, std::size_t version_index) {
    const RecordState* state = find(key);
    // version_index counts from the oldest kept version; an index past the end yields nothing.
    if (!state || version_index >= state->versions().size()) return nullptr;
    return record_local(key, state->versions()[version_index].fields, false, true);
}

// every_field: a create, or a document brought back, decides all of its fields (and drops any others).
const Version* Replica::record_local(const RecordKey& key, Json document, bool deleted, bool every_field) {
    const RecordState* state = find(key);
    static const Json none = Json::object();
    const Json& before = state ? state->document() : none;
    // The seen list taken here lets set_aside_by tell a concurrent edit from a later one; a first
    // write carries none.
    Version v{key,
              clock_.now(),
              device_,
              deleted,
              std::move(document),
              {},
              state ? state->seen() : std::vector<SeenVersion>{}};
    // A delete lists no changed fields; with every_field the new document is compared with an
    // empty object, so each of its fields is listed.
    if (!deleted) v.changed = changed_fields(every_field ? none : before, v.fields);
    // Fields the new document drops are inserted in sorted place: before {"a":1,"b":2}, restored
    // {"a":1} gives ["a"] and then ["a","b"], so this version erases b.
    if (every_field && state)  // fields the document brought back drops are changed too
        for (const auto& name : changed_fields(before, v.fields))
            if (!std::ranges::binary_search(v.changed, name))
                v.changed.insert(std::ranges::lower_bound(v.changed, name), name);
    // Noted before the merge: `key` may be one of this record's versions' own, which the merge moves.
    outgoing_.emplace_back(key, v.hlc);
    // The version was moved away, so it is looked up again by the key and clock noted in
    // outgoing_.
    merge(std::move(v), nullptr);
    return own_version(outgoing_.back().first, outgoing_.back().second);
}

// This device's version of a record written at `hlc`: the latest, unless a hundred later ones came since.
const Version* Replica::own_version(const RecordKey& key, Hlc hlc) const {
    const RecordState* state = find(key);
    if (!state) return nullptr;
    const auto& versions = state->versions();
    // Searched newest first, where a fresh local version normally sits.
    for (auto v = versions.rbegin(); v != versions.rend(); ++v)
        if (v->hlc == hlc && v->device == device_) return &*v;
    return nullptr;
}

std::optional<Replica::OutgoingVersions> Replica::take_outgoing_versions(std::size_t limit) {
    OutgoingVersions out;
    std::size_t taken = 0;
    // Entries whose version the cap dropped are skipped but still counted in `taken`, so they are
    // erased too.
    for (; taken < outgoing_.size() && out.versions.size() < limit; ++taken)
        if (const Version* v = own_version(outgoing_[taken].first, outgoing_[taken].second)) out.versions.push_back(v);
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(taken));
    if (out.versions.empty()) return std::nullopt;
    // The sequence number rises only when at least one version goes out; this device's progress
    // keeps that number and the last version's clock.
    auto& own = progress_[device_];
    out.seq = ++own.seq;
    own.hlc = out.versions.back()->hlc;
    return out;
}

std::optional<ChangeBatch> Replica::take_outgoing(std::size_t limit) {
    auto taken = take_outgoing_versions(limit);
    if (!taken) return std::nullopt;
    ChangeBatch batch;
    batch.device = device_;
    batch.seq = taken->seq;
    for (const Version* v : taken->versions) batch.versions.push_back(*v);
    return batch;
}

// try_emplace makes an empty state for a new key; the concurrency check runs before add, against
// the versions kept so far, and only for other devices' versions.
bool Replica::merge(Version version, std::vector<RecordKey>* changed) {
    auto& [key, state] = *records_.try_emplace(version.key).first;
    const bool existed = !state.versions().empty();
    const bool was_deleted = existed && state.deleted();
    Json before;
    if (changed && existed) before = state.document();
    if (version.device != device_ && concurrent_with_any(state, version)) set_aside_.insert(key);
    if (!state.add(std::move(version))) return false;
    touched_.insert(key);
    // A version that lands in history without altering deletion or the document leaves the key out
    // of `changed`.
    if (changed && (!existed || was_deleted != state.deleted() || before != state.document())) changed->push_back(key);
    return true;
}

// Versions must all be the batch's device's and their clocks must rise strictly from `after`: with
// after 5, clocks 6, 7, 7 fail at the third.
void Replica::check_batch(const ChangeBatch& batch, Hlc after) const {
    if (batch.versions.empty()) throw SyncRefused(seq_text(batch) + " is empty");
    for (const auto& v : batch.versions) {
        if (v.device != batch.device) throw SyncRefused(seq_text(batch) + " holds another device's version");
        if (v.hlc <= after) throw SyncRefused(seq_text(batch) + " goes back in time (replayed or reordered)");
        after = v.hlc;
    }
}

// Every version of the batch is here already: a copy of one taken in before.
bool Replica::known(const ChangeBatch& batch) const {
    // A match in merge order means the same clock and device; a version the cap has dropped makes
    // the batch count as not known.
    return std::ranges::all_of(batch.versions, [&](const Version& v) {
        const RecordState* state = find(v.key);
        return state &&
               std::ranges::any_of(state->versions(), [&](const Version& k) { return merge_order(k, v) == 0; });
    });
}

void Replica::merge_batch(ChangeBatch& batch, std::vector<RecordKey>* changed) {
    // The last clock is read before the versions are moved out; observing it afterwards makes
    // later local writes come after the batch.
    const Hlc last = batch.versions.back().hlc;
    for (auto& v : batch.versions) merge(std::move(v), changed);
    clock_.observe(last);
}

Replica::Applied Replica::apply(ChangeBatch batch, std::vector<RecordKey>* changed) {
    if (batch.kind == ChangeBatch::Kind::snapshot) return apply_snapshot(batch, changed);
    if (batch.device == device_) return apply_own(batch, changed);
    const auto at = progress_.find(batch.device);
    // Worked on a copy, so a SyncRefused thrown by check_batch leaves progress_ as it was.
    DeviceProgress progress = at == progress_.end() ? DeviceProgress{} : at->second;
    if (progress.taken(batch.seq)) {
        check_batch(batch, {});
        if (known(batch)) throw SyncRefused(seq_text(batch) + " was taken in already (replayed)");
        // The numbers it reuses were taken already: the progress stays where it is, and the new sequence's
        // later batches fill what is missing past it.
        merge_batch(batch, changed);
        return Applied::went_back;
    }
    check_batch(batch, progress.hlc);
    const Hlc last = batch.versions.back().hlc;
    const std::uint64_t seq = batch.seq;
    merge_batch(batch, changed);
    // A skipped number makes the batch ahead: with progress at 3, batch 5 is noted in ahead with
    // its clock while seq and hlc stay, so batch 4 is still checked against the older clock.
    const bool ahead = seq > progress.seq + 1;
    if (ahead) {
        progress.ahead[seq] = last;
    } else {
        progress.seq = seq;
        progress.hlc = last;
        progress.close_gaps();
    }
    // Stored only once every version has merged.
    progress_[batch.device] = std::move(progress);
    return ahead ? Applied::ahead : Applied::merged;
}

// This device's own batch, read back: one it sent (its versions known), or one a copy of this device sent
// before this one was restored from an older copy: its versions are taken back, and this device numbers its
// next batches after it.
Replica::Applied Replica::apply_own(ChangeBatch& batch, std::vector<RecordKey>* changed) {
    check_batch(batch, {});
    const std::uint64_t seq = batch.seq;
    const Hlc last = batch.versions.back().hlc;
    merge_batch(batch, changed);
    // A number beyond this device's own resets its progress there, so the next batch taken is
    // numbered one past it.
    if (auto& own = progress_[device_]; seq > own.seq) own = {seq, last, {}};
    return Applied::merged;
}

// A snapshot is not checked for order; each version's clock is observed before it merges.
Replica::Applied Replica::apply_snapshot(ChangeBatch& batch, std::vector<RecordKey>* changed) {
    for (auto& v : batch.versions) {
        clock_.observe(v.hlc);
        merge(std::move(v), changed);
    }
    for (const auto& [device, covered] : batch.covers) {
        auto& known = progress_[device];
        known.absorb(covered);
        // For this device's own entry, the highest number in ahead after absorbing becomes its
        // numbering, and ahead is emptied.
        if (device != device_ || known.ahead.empty()) continue;
        known.seq = known.ahead.rbegin()->first;  // this device's own: its numbering goes on after the last
        known.hlc = known.ahead.rbegin()->second;
        known.ahead.clear();
    }
    return Applied::merged;
}

// Holds every kept version of every record, with all device progress as what it covers.
ChangeBatch Replica::snapshot() const {
    ChangeBatch out;
    out.kind = ChangeBatch::Kind::snapshot;
    out.device = device_;
    for (const auto& [key, state] : records_)
        out.versions.insert(out.versions.end(), state.versions().begin(), state.versions().end());
    out.covers = progress_;
    return out;
}

// Records are rebuilt by merging each version; touched_ is cleared afterwards because those merges
// filled it.
void Replica::load(std::vector<Version> versions, std::map<std::string, DeviceProgress> progress,
                   const std::vector<Version>& outgoing) {
    records_.clear();
    for (auto& v : versions) {
        clock_.observe(v.hlc);
        merge(std::move(v), nullptr);
    }
    touched_.clear();
    progress_ = std::move(progress);
    outgoing_.clear();
    // Only keys and clocks are kept; own_version finds each version among the loaded records.
    for (const auto& v : outgoing) outgoing_.emplace_back(v.key, v.hlc);
}

}  // namespace k5::sync
