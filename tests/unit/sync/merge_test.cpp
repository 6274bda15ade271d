/*
 * Simulates devices as Replicas that exchange ChangeBatches through a shared in-memory Bucket.
 * Writes, removals and restores on a Replica are drained by take_outgoing into the Bucket. Other
 * devices apply them in a chosen order and remember which indices they have read. The tests check
 * that concurrent changes converge with every replaced version kept. Replayed, backward or foreign
 * batches must be refused without effect. Batches taken out of order, carried in snapshots, or
 * sent by a restored device must still be taken in. state_of and documents_of reduce replicas to
 * JSON; model_of recomputes the expected documents independently.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>

#include "core/ids.hpp"
#include "sync/replica.hpp"
#include "sync/sync_error.hpp"

namespace k5::sync {
namespace {

// Every device's batches, in the order they were uploaded; each device reads them in an order of its own.
struct Bucket {
    // Indices into this vector are stable, because batches are only appended. Each Device records
    // the indices it has applied.
    std::vector<ChangeBatch> batches;
    // Drains every pending batch: take_outgoing is called until it returns nothing.
    void upload(Replica& r) {
        while (auto batch = r.take_outgoing()) batches.push_back(std::move(*batch));
    }
    // Takes in every batch not read yet, in `order`; one whose predecessor is missing is taken all the same.
    void download(Replica& r, std::set<std::size_t>& read, const std::vector<std::size_t>& order) {
        for (auto i : order) {
            // Batches already read, and a device's own uploads, are skipped, so each batch reaches
            // each other device at most once through the Bucket.
            if (read.count(i) || batches[i].device == r.device()) continue;
            r.apply(batches[i]);
            read.insert(i);
        }
    }
};

struct Device {
    Replica replica;
    // Indices into Bucket::batches that this device has already applied.
    std::set<std::size_t> read;
    explicit Device(std::string id) : replica(std::move(id)) {}
};

// Every device uploads before any downloads, so each one sees all the others' batches in the same
// round.
void sync_all(Bucket& bucket, std::vector<Device*> devices) {
    for (auto* d : devices) bucket.upload(d->replica);
    std::vector<std::size_t> order(bucket.batches.size());
    // Reversed order makes later batches arrive before their predecessors, which exercises the
    // taken-ahead path on every sync.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;  // newest first, on purpose
    for (auto* d : devices) bucket.download(d->replica, d->read, order);
}

// The state as plain JSON, for comparing devices: every record's deletion, document and versions.
nlohmann::json state_of(const Replica& r) {
    // Records are keyed "kind/id". Each version becomes [device, wall, counter, deleted, fields],
    // so two replicas compare equal only if their histories match as well as their documents.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, state] : r.records()) {
        nlohmann::json versions = nlohmann::json::array();
        for (const auto& v : state.versions())
            versions.push_back({v.device, v.hlc.wall_ms, v.hlc.counter, v.deleted, nlohmann::json(v.fields)});
        out[key.kind + "/" + key.id] = {
            {"deleted", state.deleted()}, {"document", nlohmann::json(state.document())}, {"versions", versions}};
    }
    return out;
}

// Pushes a device's clock ahead, so its next write is the later one.
void later(Replica& r, std::uint64_t ms) { r.clock().observe({wall_clock_ms() + ms, 0}); }

const RecordKey kServer{"server", "s-1"};
const RecordKey kFolder{"folder", "f-1"};

// concurrent runs on both replicas after the base records have synced. expect checks a's state,
// which the loop has already required to equal b's.
struct Case {
    const char* name;
    std::function<void(Replica& a, Replica& b)> concurrent;  // after both hold the base record
    std::function<void(const Replica& merged)> expect;
};

TEST(Merge, ConcurrentChangesEndAliceAndBobInOneStateKeepingEveryReplacedVersion) {
    const Json base{{"name", "web"}, {"host", "10.0.0.1"}, {"parent", nullptr}};
    const std::vector<Case> cases = {
        {"create/create",
         [](Replica& a, Replica& b) {
             // Fresh UUIDs make the two records distinct. The merged count of 4 is the base server
             // and folder plus these two.
             a.write({"server", new_uuid_v4()}, {{"name", "a"}});
             b.write({"server", new_uuid_v4()}, {{"name", "b"}});
         },
         [](const Replica& m) { EXPECT_EQ(m.records().size(), 4u); }},
        {"edit/edit of one field: the later wins, the other stays in history",
         [](Replica& a, Replica& b) {
             a.write(kServer, {{"name", "alice"}, {"host", "10.0.0.1"}, {"parent", nullptr}});
             // later moves b's clock 1000 ms ahead of wall time, so b's write orders after a's
             // even though it happens right after.
             later(b, 1000);
             b.write(kServer, {{"name", "bob"}, {"host", "10.0.0.1"}, {"parent", nullptr}});
         },
         [](const Replica& m) {
             const auto* s = m.find(kServer);
             EXPECT_EQ(s->document()["name"], "bob");
             // The three versions are the base, alice and bob. alice sits at index 1, between the
             // base and the winning bob.
             ASSERT_EQ(s->versions().size(), 3u);
             EXPECT_EQ(s->versions()[1].fields["name"], "alice");
         }},
        {"edit/edit of different fields: both stay",
         [](Replica& a, Replica& b) {
             a.write(kServer, {{"name", "alice"}, {"host", "10.0.0.1"}, {"parent", nullptr}});
             later(b, 1000);
             b.write(kServer, {{"name", "web"}, {"host", "10.9.9.9"}, {"parent", nullptr}});
         },
         [](const Replica& m) {
             // Each write changes one field against the base: a changes name, b changes host. Each
             // field comes from the latest version that changed it, so both edits survive.
             EXPECT_EQ(m.find(kServer)->document()["name"], "alice");
             EXPECT_EQ(m.find(kServer)->document()["host"], "10.9.9.9");
         }},
        {"edit/delete, the edit later: the edit stays",
         [](Replica& a, Replica& b) {
             a.remove(kServer);
             later(b, 1000);
             b.write(kServer, {{"name", "kept"}, {"host", "10.0.0.1"}, {"parent", nullptr}});
         },
         [](const Replica& m) {
             // The later edit decides deletion, so the record is live again with b's document.
             EXPECT_FALSE(m.find(kServer)->deleted());
             EXPECT_EQ(m.find(kServer)->document()["name"], "kept");
         }},
        {"edit/delete, the delete later: deleted, the edit in history",
         [](Replica& a, Replica& b) {
             b.write(kServer, {{"name", "edited"}, {"host", "10.0.0.1"}, {"parent", nullptr}});
             later(a, 1000);
             a.remove(kServer);
         },
         [](const Replica& m) {
             EXPECT_TRUE(m.find(kServer)->deleted());
             // The history holds the base, b's edit, then a's later delete, with the edit at index
             // 1.
             EXPECT_EQ(m.find(kServer)->versions()[1].fields["name"], "edited");
         }},
        {"delete/delete",
         [](Replica& a, Replica& b) {
             a.remove(kServer);
             b.remove(kServer);
         },
         [](const Replica& m) {
             EXPECT_TRUE(m.find(kServer)->deleted());
             // Both deletes are kept as versions beside the base, giving 3.
             EXPECT_EQ(m.find(kServer)->versions().size(), 3u);
         }},
        {"folder moved on one, deleted on the other, the move later",
         [](Replica& a, Replica& b) {
             a.remove(kFolder);
             later(b, 1000);
             b.write(kFolder, {{"name", "prod"}, {"parent", "f-2"}});
         },
         [](const Replica& m) {
             EXPECT_FALSE(m.find(kFolder)->deleted());
             EXPECT_EQ(m.find(kFolder)->document()["parent"], "f-2");
         }},
        {"folder moved on one, deleted on the other, the delete later",
         [](Replica& a, Replica& b) {
             b.write(kFolder, {{"name", "prod"}, {"parent", "f-2"}});
             later(a, 1000);
             a.remove(kFolder);
         },
         [](const Replica& m) {
             EXPECT_TRUE(m.find(kFolder)->deleted());
             EXPECT_EQ(m.find(kFolder)->versions()[1].fields["parent"], "f-2");
         }},
        {"one device offline for 1,000 changes",
         [](Replica& a, Replica& b) {
             // 1000 writes spread over 50 notes. n-49 is last written at i = 999 (999 % 50 = 49),
             // and 50 notes plus the server and folder give the 52 records expected.
             for (int i = 0; i < 1000; ++i) b.write({"note", "n-" + std::to_string(i % 50)}, {{"text", i}});
             a.write(kServer, {{"name", "online"}, {"host", "10.0.0.1"}, {"parent", nullptr}});
         },
         [](const Replica& m) {
             EXPECT_EQ(m.records().size(), 52u);
             EXPECT_EQ(m.find({"note", "n-49"})->document()["text"], 999);
             EXPECT_EQ(m.find(kServer)->document()["name"], "online");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bucket bucket;
        Device a("dev-a"), b("dev-b");
        // The base records are written on a and synced to both before the concurrent step, so both
        // sides edit a shared history.
        a.replica.write(kServer, base);
        a.replica.write(kFolder, {{"name", "prod"}, {"parent", nullptr}});
        sync_all(bucket, {&a, &b});
        c.concurrent(a.replica, b.replica);
        sync_all(bucket, {&a, &b});
        sync_all(bucket, {&a, &b});
        // Both replicas must end equal, version history included, and not only in their documents.
        EXPECT_EQ(state_of(a.replica), state_of(b.replica));
        c.expect(a.replica);
    }
}

TEST(Merge, ReplayedOrBackwardsBatchesAreRefusedAndChangeNothing) {
    Replica a("dev-a"), b("dev-b");
    a.write(kServer, {{"name", "one"}});
    auto first = *a.take_outgoing();
    ASSERT_EQ(b.apply(first), Replica::Applied::merged);
    // This snapshot of b's state is compared after the refused batches below, to show that no
    // refused apply changed anything.
    const auto before = state_of(b);
    EXPECT_THROW(b.apply(first), SyncRefused);

    a.write(kServer, {{"name", "two"}});
    auto second = *a.take_outgoing();
    auto backwards = second;
    // Same seq and device as the real second batch, but with the first batch's clock, so the
    // version does not move forward in time.
    backwards.versions[0].hlc = first.versions[0].hlc;
    EXPECT_THROW(b.apply(backwards), SyncRefused);
    auto foreign = second;
    // The version claims a device other than the one that sent the batch.
    foreign.versions[0].device = "dev-c";
    EXPECT_THROW(b.apply(foreign), SyncRefused);
    EXPECT_EQ(state_of(b), before);

    a.write(kServer, {{"name", "three"}});
    auto third = *a.take_outgoing();
    // Seq 3 arrives while 2 is still absent, so it is taken ahead and its document applies at
    // once. Progress then reports 2–2 as missing.
    EXPECT_EQ(b.apply(third), Replica::Applied::ahead);  // the second is not in yet
    EXPECT_EQ(b.find(kServer)->document()["name"], "three");
    using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    EXPECT_EQ(b.progress().at("dev-a").missing(), (Ranges{{2, 2}}));
    EXPECT_EQ(b.apply(second), Replica::Applied::merged);
    // The second batch's clock is earlier than the third's, so taking it in fills the gap without
    // changing the document.
    EXPECT_EQ(b.find(kServer)->document()["name"], "three");  // the earlier edit, taken later, changes nothing
    // With 2 filled, seq advances to 3, the clock becomes the third batch's, and nothing is left
    // ahead.
    EXPECT_EQ(b.progress().at("dev-a"), (DeviceProgress{3, third.versions[0].hlc, {}}));
    EXPECT_THROW(b.apply(third), SyncRefused);
}

// Batches taken past a missing one travel in a snapshot's progress: a device reading it takes the missing
// one when it comes, and the later ones it holds already are copies.
TEST(Merge, WhatIsTakenPastAMissingBatchTravelsInASnapshot) {
    Replica a("dev-a"), b("dev-b"), c("dev-c");
    std::vector<ChangeBatch> batches;
    for (const char* name : {"one", "two", "three", "four"}) {
        a.write({"server", name}, {{"name", name}});
        batches.push_back(*a.take_outgoing());
    }
    // b takes seqs 1, 3 and 4, so its progress stays at 1 with 3 and 4 held ahead.
    for (std::size_t i : {0, 2, 3}) b.apply(batches[i]);
    EXPECT_EQ(b.progress().at("dev-a").seq, 1u);
    // c takes b's snapshot and with it b's progress for dev-a, taken-ahead entries included.
    EXPECT_EQ(c.apply(b.snapshot()), Replica::Applied::merged);
    EXPECT_EQ(c.progress().at("dev-a"), b.progress().at("dev-a"));
    EXPECT_THROW(c.apply(batches[3]), SyncRefused);  // in the snapshot already
    // Seq 2 closes the only gap. Because 3 and 4 were already held, seq jumps straight to 4.
    EXPECT_EQ(c.apply(batches[1]), Replica::Applied::merged);
    EXPECT_EQ(c.progress().at("dev-a").seq, 4u);
    EXPECT_TRUE(c.progress().at("dev-a").missing().empty());
    EXPECT_EQ(state_of(c), state_of(a));
}

// A device restored from an older copy numbers its batches again from there: what it writes anew is taken in
// under the numbers taken already, and its numbering goes on as before once past them.
TEST(Merge, ADeviceWhoseSequenceWentBackIsTakenInStill) {
    Replica a("dev-a"), b("dev-b");
    for (const char* name : {"one", "two"}) {
        a.write({"server", name}, {{"name", name}});
        ASSERT_EQ(b.apply(*a.take_outgoing()), Replica::Applied::merged);
    }
    // A new Replica under the same id starts numbering from 1 again, below the 2 that b has
    // already taken from dev-a.
    Replica restored("dev-a");
    restored.write({"server", "three"}, {{"name", "three"}});
    auto first = *restored.take_outgoing();
    EXPECT_EQ(first.seq, 1u);
    // went_back: the batch is applied even though its seq is at or below what b has taken from
    // this device.
    EXPECT_EQ(b.apply(first), Replica::Applied::went_back);
    EXPECT_THROW(b.apply(first), SyncRefused);  // a copy of it is still a replay
    for (const char* name : {"four", "five"}) restored.write({"server", name}, {{"name", name}});
    // The batch numbered 2 is still within what b has taken and reports went_back. The one
    // numbered 3 is past it and merges normally, leaving b at seq 3.
    auto second = *restored.take_outgoing(1), third = *restored.take_outgoing();
    EXPECT_EQ(b.apply(second), Replica::Applied::went_back);
    EXPECT_EQ(b.apply(third), Replica::Applied::merged);
    EXPECT_EQ(b.progress().at("dev-a").seq, 3u);
    for (const char* name : {"one", "two", "three", "four", "five"})
        EXPECT_EQ(b.find({"server", name})->document()["name"], name);
}

// A copy of this device restored over it takes back what it had sent from there, and numbers after it.
TEST(Merge, ARestoredDeviceTakesBackItsOwnLaterBatches) {
    Replica a("dev-a");
    a.write({"server", "one"}, {{"name", "one"}});
    auto sent = *a.take_outgoing();
    Replica restored("dev-a");
    // The restored replica applies its own earlier batch as an incoming one. Its next batch is
    // then numbered 2, after the one already sent, not 1 again.
    EXPECT_EQ(restored.apply(sent), Replica::Applied::merged);
    EXPECT_EQ(restored.find({"server", "one"})->document()["name"], "one");
    restored.write({"server", "two"}, {{"name", "two"}});
    EXPECT_EQ(restored.take_outgoing()->seq, 2u);
}

TEST(Merge, ANewDeviceStartsFromASnapshotAndTakesInOnlyWhatCameAfter) {
    Bucket bucket;
    Device a("dev-a"), b("dev-b");
    for (int i = 0; i < 200; ++i) a.replica.write({"server", std::to_string(i)}, {{"n", i}});
    b.replica.write(kServer, {{"name", "b"}});
    sync_all(bucket, {&a, &b});
    // The snapshot is taken after the first sync, so it covers a's 200 writes and b's one. covered
    // counts the batches uploaded by then.
    const ChangeBatch snapshot = a.replica.snapshot();
    const auto covered = bucket.batches.size();
    a.replica.remove({"server", "7"});
    sync_all(bucket, {&a, &b});

    Device c("dev-c");
    ASSERT_EQ(c.replica.apply(snapshot), Replica::Applied::merged);
    // Every batch the snapshot covers must be refused as a replay. Marking them read keeps
    // sync_all from applying them again, so c takes in only the later removal.
    for (std::size_t i = 0; i < covered; ++i) {
        EXPECT_THROW(c.replica.apply(bucket.batches[i]), SyncRefused);  // covered: a copy is a replay
        c.read.insert(i);
    }
    sync_all(bucket, {&a, &b, &c});
    EXPECT_EQ(state_of(c.replica), state_of(a.replica));
    EXPECT_TRUE(c.replica.find({"server", "7"})->deleted());
}

TEST(Merge, RestoringAnOlderVersionWritesItAnew) {
    Bucket bucket;
    Device a("dev-a"), b("dev-b");
    a.replica.write(kServer, {{"name", "first"}, {"host", "h"}});
    a.replica.write(kServer, {{"name", "second"}, {"host", "h"}});
    a.replica.remove(kServer);
    sync_all(bucket, {&a, &b});
    // Index 0 is the first version; restoring it writes that content as a new version, which then
    // syncs to a.
    ASSERT_NE(b.replica.restore(kServer, 0), nullptr);
    sync_all(bucket, {&a, &b});
    EXPECT_FALSE(a.replica.find(kServer)->deleted());
    EXPECT_EQ(a.replica.find(kServer)->document()["name"], "first");
    EXPECT_EQ(state_of(a.replica), state_of(b.replica));
}

// The model: every version ever written, merged by a plain reading of the rule (latest version decides
// deletion; each field from the latest version that changed it).
nlohmann::json model_of(const std::vector<ChangeBatch>& batches) {
    // Groups every version ever uploaded by record and sorts each group with merge_order, so the
    // last version is the latest.
    std::map<RecordKey, std::vector<Version>> all;
    for (const auto& b : batches)
        for (const auto& v : b.versions) all[v.key].push_back(v);
    nlohmann::json out = nlohmann::json::object();
    for (auto& [key, versions] : all) {
        std::sort(versions.begin(), versions.end(), [](auto& x, auto& y) { return merge_order(x, y) < 0; });
        // Starting from the latest version's fields keeps any field that no version lists as
        // changed.
        nlohmann::json doc = nlohmann::json(versions.back().fields);
        std::set<std::string> fields;
        // Collects every field named as changed by any version of the record.
        for (const auto& v : versions) fields.insert(v.changed.begin(), v.changed.end());
        for (const auto& f : fields)
            for (auto v = versions.rbegin(); v != versions.rend(); ++v)
                if (std::count(v->changed.begin(), v->changed.end(), f)) {
                    // The latest version that changed the field decides it. If that version lacks
                    // the field, it was removed, so it is erased from the document.
                    if (v->fields.contains(f))
                        doc[f] = nlohmann::json(v->fields[f]);
                    else
                        doc.erase(f);
                    break;
                }
        out[key.kind + "/" + key.id] = {{"deleted", versions.back().deleted}, {"document", doc}};
    }
    return out;
}

// Versions are dropped because the model holds only deletion and document per record.
nlohmann::json documents_of(const Replica& r) {
    auto state = state_of(r);
    for (auto& [key, record] : state.items()) record.erase("versions");
    return state;
}

TEST(Merge, TenThousandRandomOperationsOnThreeDevicesInRandomSyncOrderConvergeToTheModel) {
    // A fixed seed makes every run draw the same operations and sync order.
    std::mt19937 rng(20261216);
    Bucket bucket;
    std::vector<std::unique_ptr<Device>> devices;
    for (auto id : {"dev-a", "dev-b", "dev-c"}) devices.push_back(std::make_unique<Device>(id));
    std::vector<RecordKey> keys;
    // Draws uniformly from 0 to n − 1; n must be at least 1.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    for (int op = 0; op < 10000; ++op) {
        auto& r = devices[pick(3)]->replica;
        const auto roll = pick(100);
        // Out of 100: 0–14 create a record (also whenever none exist), 15–79 edit, 80–94 remove,
        // 95–99 restore a random version of a record this device holds.
        if (keys.empty() || roll < 15) {
            keys.push_back({pick(2) ? "server" : "note", new_uuid_v4()});
            r.write(keys.back(), {{"a", op}, {"b", op}});
        } else if (roll < 80) {
            const auto& key = keys[pick(keys.size())];
            // An edit starts from this device's current view of the record, or an empty object if
            // it has never seen it. It sets a or b to the operation number and, one time in ten,
            // drops b.
            Json doc = r.find(key) ? r.find(key)->document() : Json::object();
            doc[pick(2) ? "a" : "b"] = op;
            if (pick(10) == 0) doc.erase("b");
            r.write(key, doc);
        } else if (roll < 95) {
            r.remove(keys[pick(keys.size())]);
        } else if (const auto* s = r.find(keys[pick(keys.size())])) {
            r.restore(s->latest().key, pick(s->versions().size()));
        }
        // One operation in 20, a random device uploads and a random device reads everything in a
        // shuffled order. The reader may be the uploader, whose own batches are skipped.
        if (pick(20) == 0) {  // one device uploads, another reads in a random order
            bucket.upload(devices[pick(3)]->replica);
            auto& reader = *devices[pick(3)];
            std::vector<std::size_t> order(bucket.batches.size());
            std::iota(order.begin(), order.end(), 0);
            std::shuffle(order.begin(), order.end(), rng);
            bucket.download(reader.replica, reader.read, order);
        }
    }
    std::vector<Device*> all{devices[0].get(), devices[1].get(), devices[2].get()};
    // Two full rounds after the random phase bring every device up to date.
    sync_all(bucket, all);
    sync_all(bucket, all);
    const auto model = model_of(bucket.batches);
    for (auto* d : all) {
        SCOPED_TRACE(d->replica.device());
        // Each device must match the model's documents and also device 0's full state, history
        // included.
        EXPECT_EQ(documents_of(d->replica), model);
        EXPECT_EQ(state_of(d->replica), state_of(devices[0]->replica));
    }
}

}  // namespace
}  // namespace k5::sync
