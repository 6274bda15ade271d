#include "sync/sync_run.hpp"

#include <algorithm>
#include <map>
#include <optional>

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
        if (ledger_.since_snapshot >= kSnapshotEvery) write_snapshot();
        return std::move(outcome_);
    }

private:
    void progress(const char* phase, std::size_t done, std::size_t total) const {
        if (hooks_.progress) hooks_.progress({phase, done, total});
    }

    // The object, or nothing when it is refused (its reason noted, its name not read again).
    std::optional<ChangeBatch> read(const std::string& name) {
        try {
            const auto bytes = backend_([&](Backend& b) { return b.get(name); });
            return open_batch(key_, name, bytes);
        } catch (const SyncRefused& e) {
            outcome_.refused.push_back(name + ": " + e.detail());
            if (!e.incomplete()) seen_now_.push_back(name);
            return std::nullopt;
        }
    }

    void receive() {
        std::vector<std::string> snapshots, changes;
        for (auto& name : backend_([](Backend& b) { return b.list(); })) {
            if (ledger_.seen.count(name)) continue;
            (kind_of_name(name) == ChangeBatch::Kind::snapshot ? snapshots : changes).push_back(std::move(name));
        }
        std::size_t done = 0, total = snapshots.size() + changes.size();
        std::vector<Incoming> read_snapshots, read_changes;
        std::set<std::string> covered;
        for (const auto& name : snapshots) {
            progress("Reading", done++, total);
            if (auto batch = read(name)) {
                covered.insert(batch->objects.begin(), batch->objects.end());
                read_snapshots.push_back({name, std::move(*batch)});
            }
        }
        for (const auto& name : changes) {
            progress("Reading", done++, total);
            if (covered.count(name)) continue;
            if (auto batch = read(name)) read_changes.push_back({name, std::move(*batch)});
        }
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
        std::sort(changes.begin(), changes.end(), [](const Incoming& a, const Incoming& b) {
            return std::tie(a.batch.device, a.batch.seq) < std::tie(b.batch.device, b.batch.seq);
        });
        std::map<std::string, std::size_t> held;  // device → its objects waiting
        for (auto& c : changes) {
            const std::string device = c.batch.device;
            const std::uint64_t seq = c.batch.seq;
            try {
                if (replica_.apply(std::move(c.batch), &outcome_.changed) == Replica::Applied::waiting) {
                    ++outcome_.waiting;
                    ++held[device];
                    continue;
                }
                ++outcome_.received;
            } catch (const SyncRefused& e) {
                outcome_.refused.push_back(c.name + ": " + e.detail());
                note_went_back(device, seq);
            }
            seen_now_.push_back(c.name);
        }
        for (const auto& [device, count] : held) outcome_.held.push_back(held_text(device, count));
        for (const auto& name : seen_now_) ledger_.see(name);
        std::sort(outcome_.changed.begin(), outcome_.changed.end());
        outcome_.changed.erase(std::unique(outcome_.changed.begin(), outcome_.changed.end()), outcome_.changed.end());
        if (hooks_.commit_incoming) hooks_.commit_incoming(outcome_.changed);
    }

    // A device restored from an older copy numbers its changes again: said once per device and run.
    void note_went_back(const std::string& device, std::uint64_t seq) {
        const auto known = replica_.progress().find(device);
        if (device == replica_.device() || known == replica_.progress().end() || seq > known->second.seq) return;
        if (std::find(went_back_.begin(), went_back_.end(), device) != went_back_.end()) return;
        went_back_.push_back(device);
        outcome_.held.push_back("Changes of device " + device + " are not taken in: its sequence went back (change " +
                                std::to_string(seq) + " arrived after change " + std::to_string(known->second.seq) +
                                " was taken in; the device or the back-end was restored from an older copy, or an "
                                "object was replayed)");
    }

    std::string held_text(const std::string& device, std::size_t count) const {
        const auto known = replica_.progress().find(device);
        const std::uint64_t next = known == replica_.progress().end() ? 1 : known->second.seq + 1;
        return std::to_string(count) + " change object(s) of device " + device + " wait for its change " +
               std::to_string(next) + ", which has not arrived whole or was refused";
    }

    void send() {
        bool named = false;
        while (auto batch = replica_.take_outgoing()) {
            ledger_.pending.push_back(pending_object(*batch));
            named = true;
        }
        if (named && hooks_.commit_outgoing) hooks_.commit_outgoing();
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
            ledger_.pending.erase(ledger_.pending.begin());
        }
        if (total && hooks_.commit_outgoing) hooks_.commit_outgoing();
    }

    void write_snapshot() {
        ChangeBatch snapshot = replica_.snapshot();
        snapshot.objects.assign(ledger_.seen.begin(), ledger_.seen.end());
        const auto name = new_object_name(ChangeBatch::Kind::snapshot);
        progress("Sending", 0, 1);
        const auto sealed = seal_batch(key_, name, snapshot);
        backend_([&](Backend& b) { b.put(name, sealed); });
        const auto superseded = std::move(ledger_.own);
        ledger_.own = {name};
        ledger_.see(name);
        ledger_.since_snapshot = 0;
        if (hooks_.commit_outgoing) hooks_.commit_outgoing();
        for (const auto& old : superseded) backend_([&](Backend& b) { b.remove(old); });
    }

    SyncOutcome outcome_;
    Timed backend_;
    const SyncKey& key_;
    Replica& replica_;
    SyncLedger& ledger_;
    const SyncHooks& hooks_;
    std::vector<std::string> seen_now_;
    std::vector<std::string> went_back_;  // devices whose sequence went back, said already
};

}  // namespace

PendingObject pending_object(const ChangeBatch& batch) {
    return {new_object_name(ChangeBatch::Kind::changes), batch.seq, compress_batch(batch)};
}

SyncOutcome sync_once(Backend& backend, const SyncKey& key, Replica& replica, SyncLedger& ledger,
                      const SyncHooks& hooks) {
    return Run(backend, key, replica, ledger, hooks).run();
}

}  // namespace k5::sync
