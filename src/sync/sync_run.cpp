/*
 * Runs one sync pass between a replica and the back-end. Run::run reads every unseen object,
 * snapshots before the change objects they do not cover, merges them in take_in and commits
 * through commit_incoming. It then seals and uploads the pending local batches, and writes a new
 * snapshot after kSnapshotEvery own objects or when objects of ours vanished. Names decided on
 * collect in seen_now_ and reach the ledger only in take_in, so a back-end error while reading
 * leaves the ledger as it was. Every back-end call goes through Timed, which counts it and its
 * time into the outcome.
 */
#include "sync/sync_run.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <span>

#include "core/parallel_for.hpp"
#include "sync/sealed_object.hpp"
#include "sync/sync_error.hpp"

namespace k5::sync {
namespace {

struct Incoming {
    std::string name;
    ChangeBatch batch;
};

// The back-end, counting its calls and the time spent in them for the outcome.
class Timed {
public:
    Timed(Backend& backend, SyncOutcome& outcome) : backend_(backend), outcome_(outcome) {}
    template <class F>
    auto operator()(F&& call) {
        const auto start = std::chrono::steady_clock::now();
        struct Count {
            Timed* self;
            std::chrono::steady_clock::time_point start;
            // Counted in a destructor, so a call that throws is counted and timed too.
            ~Count() {
                ++self->outcome_.requests;
                self->outcome_.backend_time += std::chrono::steady_clock::now() - start;
            }
        } count{this, start};
        return call(backend_);
    }

private:
    Backend& backend_;
    SyncOutcome& outcome_;
};

class Run {
public:
    Run(Backend& backend, const SyncKey& key, Replica& replica, SyncLedger& ledger, const SyncHooks& hooks)
        : backend_(backend, outcome_), key_(key), replica_(replica), ledger_(ledger), hooks_(hooks) {}

    SyncOutcome run() {
        receive();
        send();
        if (ledger_.since_snapshot >= kSnapshotEvery || own_lost_) write_snapshot();
        return std::move(outcome_);
    }

private:
    void progress(const char* phase, std::size_t done, std::size_t total) const {
        if (hooks_.progress) hooks_.progress({phase, done, total});
    }

    // The objects, each read or refused (its reason noted, its name not read again unless it may still be on
    // its way). They are fetched in turn and opened a few at a time on up to 4 threads: opening is most of
    // reading one, and one does not wait for another.
    std::vector<Incoming> read(const std::vector<std::string>& names, std::size_t& done, std::size_t total) {
        // Groups bound memory: at most 8 fetched objects' bytes are held while they are opened.
        constexpr std::size_t kAtOnce = 8;  // fetched objects held at once
        std::vector<Incoming> out;
        for (std::size_t first = 0; first < names.size(); first += kAtOnce) {
            const std::span group(names.data() + first, std::min(kAtOnce, names.size() - first));
            std::vector<std::vector<std::uint8_t>> bytes(group.size());
            std::vector<std::optional<ChangeBatch>> opened(group.size());
            std::vector<std::optional<SyncRefused>> refused(group.size());
            for (std::size_t i = 0; i < group.size(); ++i) {
                progress("Reading", done++, total);
                try {
                    // A SyncRefused from get marks that name refused and skips opening it; any
                    // other error leaves read and the run.
                    bytes[i] = backend_([&](Backend& b) { return b.get(group[i]); });
                } catch (const SyncRefused& e) {
                    refused[i] = e;
                }
            }
            parallel_for(
                group.size(),
                [&](std::size_t i) {
                    if (refused[i]) return;
                    try {
                        opened[i] = open_batch(key_, group[i], bytes[i]);
                    } catch (const SyncRefused& e) {
                        refused[i] = e;
                    }
                },
                4, 1);
            // Results are gathered in name order after the parallel step, so `out` keeps the
            // listing order. An incomplete refusal is reported but not marked seen, so its name is
            // read again next sync.
            for (std::size_t i = 0; i < group.size(); ++i) {
                if (opened[i]) out.push_back({group[i], std::move(*opened[i])});
                if (!refused[i]) continue;
                outcome_.refused.push_back(group[i] + ": " + refused[i]->detail());
                if (!refused[i]->incomplete()) seen_now_.push_back(group[i]);
            }
        }
        return out;
    }

    void receive() {
        std::vector<std::string> snapshots, changes;
        const auto listed = backend_([](Backend& b) { return b.list(); });
        // The back-end went back to an older copy: a snapshot now gives the others what it lost of ours.
        const std::set<std::string> there(listed.begin(), listed.end());
        // If any name in ledger_.own is missing from the listing, own_lost_ makes run write a
        // snapshot at its end.
        own_lost_ = std::ranges::any_of(ledger_.own, [&](const std::string& name) { return !there.count(name); });
        for (const auto& name : listed) {
            // Names already seen (taken in, refused for good, or covered by a snapshot) are never
            // fetched again.
            if (ledger_.seen.count(name)) continue;
            (kind_of_name(name) == ChangeBatch::Kind::snapshot ? snapshots : changes).push_back(name);
        }
        std::size_t done = 0, total = snapshots.size() + changes.size();
        auto read_snapshots = read(snapshots, done, total);
        std::set<std::string> covered;
        // Every object a snapshot lists is covered; those change objects are not read, and
        // progress counts them as done. With 2 snapshots and 8 changes, 5 of them covered, done
        // goes from 2 to 7, and reading the other 3 brings it to 10.
        for (const auto& s : read_snapshots) covered.insert(s.batch.objects.begin(), s.batch.objects.end());
        const std::size_t listed_changes = changes.size();
        std::erase_if(changes, [&](const std::string& name) { return covered.count(name) > 0; });
        done += listed_changes - changes.size();
        auto read_changes = read(changes, done, total);
        progress("Reading", total, total);
        take_in(read_snapshots, read_changes, covered);
    }

    // Everything was read: merge it, in each device's order, and store it all at once.
    void take_in(std::vector<Incoming>& snapshots, std::vector<Incoming>& changes,
                 const std::set<std::string>& covered) {
        for (auto& s : snapshots) {
            replica_.apply(std::move(s.batch), &outcome_.changed);
            seen_now_.push_back(s.name);
        }
        seen_now_.insert(seen_now_.end(), covered.begin(), covered.end());
        // Sorted by device, then sequence number, so each device's changes reach apply in the
        // order they were made, whatever the listing order.
        std::sort(changes.begin(), changes.end(), [](const Incoming& a, const Incoming& b) {
            return std::tie(a.batch.device, a.batch.seq) < std::tie(b.batch.device, b.batch.seq);
        });
        for (auto& c : changes) {
            const std::string device = c.batch.device;
            const std::uint64_t seq = c.batch.seq;
            // Taken before apply, so a went_back note names the highest change taken in before
            // this one.
            const std::uint64_t taken = last_taken(device);
            try {
                const auto how = replica_.apply(std::move(c.batch), &outcome_.changed);
                ++outcome_.received;
                if (how == Replica::Applied::ahead) ++outcome_.waiting;
                if (how == Replica::Applied::went_back) note_went_back(device, seq, taken);
            } catch (const SyncRefused& e) {
                outcome_.refused.push_back(c.name + ": " + e.detail());
            }
            seen_now_.push_back(c.name);
        }
        note_missing();
        // The ledger learns the names only here, after all reading succeeded and just before
        // commit_incoming stores it with the replica.
        for (const auto& name : seen_now_) ledger_.see(name);
        std::sort(outcome_.changed.begin(), outcome_.changed.end());
        // Several batches may change the same record, so the list is sorted and deduplicated
        // before the hook sees it.
        outcome_.changed.erase(std::unique(outcome_.changed.begin(), outcome_.changed.end()), outcome_.changed.end());
        if (hooks_.commit_incoming) hooks_.commit_incoming(outcome_.changed);
    }

    std::uint64_t last_taken(const std::string& device) const {
        const auto known = replica_.progress().find(device);
        if (known == replica_.progress().end()) return 0;
        const auto& p = known->second;
        // The highest sequence taken in for the device: the last key of `ahead` when it holds any,
        // else p.seq; 0 for an unknown device.
        return p.ahead.empty() ? p.seq : p.ahead.rbegin()->first;
    }

    // A device restored from an older copy numbers its changes again: said once per device and run.
    void note_went_back(const std::string& device, std::uint64_t seq, std::uint64_t taken) {
        // try_emplace keeps the first message per device when several of its changes go back in
        // one run.
        outcome_.went_back.try_emplace(
            device, "The sequence of device " + device + " went back (its change " + std::to_string(seq) +
                        " arrived after change " + std::to_string(taken) +
                        " was taken in): it or the back-end was restored from an older copy; its changes from "
                        "there on are taken in");
    }

    // Each device with changes missing before later ones taken in, whichever sync took those.
    void note_missing() {
        for (const auto& [device, progress] : replica_.progress()) {
            const auto missing = progress.missing();
            if (missing.empty()) continue;
            std::string numbers;
            // Missing {3–3, 7–9} gives "Changes 3, 7-9 … are missing", and a single {5–5} gives
            // "Change 5 … is missing".
            for (const auto& [first, last] : missing) {
                if (!numbers.empty()) numbers += ", ";
                numbers += std::to_string(first);
                if (last > first) numbers += "-" + std::to_string(last);
            }
            const bool one = missing.size() == 1 && missing[0].first == missing[0].second;
            outcome_.held.push_back((one ? "Change " : "Changes ") + numbers + " of device " + device +
                                    (one ? " is" : " are") +
                                    " missing (not arrived whole, or refused); its later changes are taken in");
        }
    }

    void send() {
        // New batches are named and stored through commit_outgoing before any upload, so a retry
        // after a failed put sends the same name and sequence.
        if (name_pending(replica_, ledger_.pending) && hooks_.commit_outgoing) hooks_.commit_outgoing();
        const std::size_t total = ledger_.pending.size();
        for (std::size_t i = 0; !ledger_.pending.empty(); ++i) {
            progress("Sending", i, total);
            const auto& next = ledger_.pending.front();
            const auto sealed = seal_compressed(key_, next.name, next.compressed);
            backend_([&](Backend& b) { b.put(next.name, sealed); });
            ledger_.see(next.name);
            ledger_.own.push_back(next.name);
            ++ledger_.since_snapshot;
            ++outcome_.sent;
            // The front is erased only after put returned; if put throws, that object stays first
            // in pending for the next run.
            ledger_.pending.erase(ledger_.pending.begin());
        }
        if (total && hooks_.commit_outgoing) hooks_.commit_outgoing();
    }

    void write_snapshot() {
        ChangeBatch snapshot = replica_.snapshot();
        // The snapshot lists every seen name as covered, which lets a reader skip those change
        // objects.
        snapshot.objects.assign(ledger_.seen.begin(), ledger_.seen.end());
        const auto name = new_object_name(ChangeBatch::Kind::snapshot);
        progress("Sending", 0, 1);
        const auto sealed = seal_batch(key_, name, snapshot);
        backend_([&](Backend& b) { b.put(name, sealed); });
        const auto superseded = std::move(ledger_.own);
        ledger_.own = {name};
        ledger_.see(name);
        ledger_.since_snapshot = 0;
        // The ledger, now naming only the new snapshot, is committed before the old objects are
        // removed; a removal that throws ends the run after that commit.
        if (hooks_.commit_outgoing) hooks_.commit_outgoing();
        for (const auto& old : superseded) backend_([&](Backend& b) { b.remove(old); });
    }

    // Declared before backend_, which is built holding a reference to it; members are initialised
    // in declaration order.
    SyncOutcome outcome_;
    Timed backend_;
    const SyncKey& key_;
    Replica& replica_;
    SyncLedger& ledger_;
    const SyncHooks& hooks_;
    std::vector<std::string> seen_now_;
    bool own_lost_ = false;  // objects of ours are gone from the back-end
};

}  // namespace

PendingObject pending_object(const std::string& device, const Replica::OutgoingVersions& batch) {
    return {new_object_name(ChangeBatch::Kind::changes), batch.seq,
            compress_text(changes_text(device, batch.seq, batch.versions))};
}

bool name_pending(Replica& replica, std::vector<PendingObject>& pending) {
    std::vector<Replica::OutgoingVersions> batches;
    while (auto batch = replica.take_outgoing_versions()) batches.push_back(std::move(*batch));
    // Written out and compressed on up to 4 threads: a first sync's batches are thousands of records each.
    std::vector<PendingObject> named(batches.size());
    // Each index writes only its own slot of `named`; the slots are then appended in the order the
    // replica gave the batches.
    parallel_for(
        batches.size(), [&](std::size_t i) { named[i] = pending_object(replica.device(), batches[i]); }, 4, 1);
    std::move(named.begin(), named.end(), std::back_inserter(pending));
    return !named.empty();
}

SyncOutcome sync_once(Backend& backend, const SyncKey& key, Replica& replica, SyncLedger& ledger,
                      const SyncHooks& hooks) {
    return Run(backend, key, replica, ledger, hooks).run();
}

}  // namespace k5::sync
