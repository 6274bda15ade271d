#include "sync/sync_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "support/sync_test_servers.hpp"
#include "support/temp_dir.hpp"
#include "sync/folder_backend.hpp"
#include "sync/s3_backend.hpp"
#include "sync/sealed_object.hpp"
#include "sync/webdav_backend.hpp"

namespace k5::sync {
namespace {

// A back-end whose calls fail from a given one on, as a network that goes away mid-sync.
class FailingBackend : public Backend {
public:
    explicit FailingBackend(Backend& inner) : inner_(inner) {}
    std::size_t calls = 0, fail_from = SIZE_MAX, gets = 0;
    std::vector<std::string> list() override { return step(), inner_.list(); }
    std::vector<std::uint8_t> get(const std::string& n) override { return step(), ++gets, inner_.get(n); }
    void put(const std::string& n, std::span<const std::uint8_t> b) override { step(), inner_.put(n, b); }
    void remove(const std::string& n) override { step(), inner_.remove(n); }
    void check() override { inner_.check(); }

private:
    void step() {
        if (++calls >= fail_from) throw backend_error("connection lost (test)");
    }
    Backend& inner_;
};

// One device: its replica and ledger, and what it stored at its last commit (a failed run falls back to it).
struct Device {
    Replica replica;
    SyncLedger ledger;
    explicit Device(std::string id) : replica(std::move(id)) {}
    SyncOutcome sync(Backend& backend, const SyncKey& key) { return sync_once(backend, key, replica, ledger, {}); }
};

nlohmann::json documents(const Replica& r) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, state] : r.records())
        out[key.kind + "/" + key.id] = {state.deleted(), nlohmann::json(state.document()), state.versions().size()};
    return out;
}

// The back-ends the runs are tried on, each with the peer serving it.
struct Place {
    std::shared_ptr<void> peer;
    std::unique_ptr<Backend> backend;
    std::string unavailable;  // the peer cannot run here: why
};

Place folder_place() {
    auto dir = std::make_shared<test::TempDir>();
    return {dir, std::make_unique<FolderBackend>(dir->path() / "sync")};
}

Place webdav_place() {
    if (auto why = test::WebDavTestServer::unavailable_reason(); !why.empty()) return {nullptr, nullptr, why};
    auto server = std::make_shared<test::WebDavTestServer>();
    return {server, std::make_unique<WebDavBackend>(server->url() + "k5", test::WebDavTestServer::kUser,
                                                    SecretText(test::WebDavTestServer::kPassword))};
}

Place s3_place() {
    if (auto why = test::S3TestServer::unavailable_reason(); !why.empty()) return {nullptr, nullptr, why};
    auto server = std::make_shared<test::S3TestServer>();
    return {server,
            std::make_unique<S3Backend>(S3Place{server->endpoint(), "us-east-1", test::S3TestServer::kBucket,
                                                test::S3TestServer::kKeyId, SecretText(test::S3TestServer::kSecret)})};
}

class SyncRunTest : public ::testing::TestWithParam<Place (*)()> {
protected:
    void SetUp() override {
        place_ = GetParam()();
        K5_REQUIRE_PEER(place_.unavailable);
        place_.backend->check();
    }
    Backend& backend() { return *place_.backend; }
    Place place_;
    SyncKey key_ = new_sync_key();
};

TEST_P(SyncRunTest, ThreeDevicesEndInOneStateAndAOneChangeSyncMovesOneObject) {
    Device a("dev-a"), b("dev-b"), c("dev-c");
    for (int i = 0; i < 30; ++i) a.replica.write({"server", "a" + std::to_string(i)}, {{"n", i}});
    b.replica.write({"server", "a1"}, {{"n", "from b"}});
    c.replica.write({"note", "c"}, {{"text", "hello"}});
    for (int round = 0; round < 2; ++round)
        for (auto* d : {&a, &b, &c}) d->sync(backend(), key_);
    EXPECT_EQ(documents(a.replica), documents(b.replica));
    EXPECT_EQ(documents(a.replica), documents(c.replica));
    EXPECT_EQ(a.replica.records().size(), 31u);

    a.replica.write({"note", "c"}, {{"text", "edited on a"}});
    EXPECT_EQ(a.sync(backend(), key_).sent, 1u);
    const auto got = b.sync(backend(), key_);
    EXPECT_EQ(got.received, 1u);
    EXPECT_EQ(got.changed, (std::vector<RecordKey>{{"note", "c"}}));
    EXPECT_EQ(b.replica.find({"note", "c"})->document()["text"], "edited on a");
}

TEST_P(SyncRunTest, TamperedAndForeignObjectsAreRefusedAndChangeNothing) {
    Device a("dev-a"), b("dev-b");
    a.replica.write({"server", "1"}, {{"host", "h1"}});
    a.sync(backend(), key_);
    const auto name = backend().list().at(0);
    auto bytes = backend().get(name);
    bytes[100] ^= 0x55;
    backend().remove(name);
    backend().put(name, bytes);
    Device stranger("dev-x");
    stranger.replica.write({"server", "evil"}, {{"host", "attacker"}});
    stranger.sync(backend(), new_sync_key());

    const auto outcome = b.sync(backend(), key_);
    ASSERT_EQ(outcome.refused.size(), 2u);
    std::string reasons = outcome.refused[0] + outcome.refused[1];
    EXPECT_NE(reasons.find("authentication failed"), std::string::npos) << reasons;
    EXPECT_NE(reasons.find("another sync key"), std::string::npos) << reasons;
    EXPECT_TRUE(b.replica.records().empty());

    a.replica.write({"server", "2"}, {{"host", "h2"}});  // the next batch is taken past the one refused
    a.sync(backend(), key_);
    EXPECT_EQ(b.sync(backend(), key_).waiting, 1u);
    EXPECT_EQ(b.replica.find({"server", "1"}), nullptr);
    EXPECT_EQ(b.replica.find({"server", "2"})->document()["host"], "h2");
}

// An upload cut short leaves a truncated object that its writer sends again whole under the same name. It is
// refused while truncated and read again at each sync; the device's later changes are taken meanwhile, with
// the missing one named; once whole it is taken, and nothing it holds wins over what came after it: an edit,
// a delete, a record deleted and written again.
TEST_P(SyncRunTest, LaterChangesAreTakenPastATruncatedObjectWhichNeverWinsOnceWhole) {
    Device a("dev-a"), b("dev-b"), c("dev-c");
    a.replica.write({"server", "edited"}, {{"host", "first"}});
    a.replica.write({"server", "back"}, {{"host", "kept"}});
    a.sync(backend(), key_);
    b.sync(backend(), key_);
    b.replica.write({"note", "b"}, {{"text", "typed on b"}});
    b.sync(backend(), key_);

    a.replica.write({"server", "edited"}, {{"host", "second"}});  // the object to be cut short
    a.replica.remove({"server", "back"});
    a.replica.write({"server", "gone"}, {{"host", "made"}});
    a.sync(backend(), key_);
    const std::string name = a.ledger.own.back();
    const auto whole = backend().get(name);
    backend().remove(name);
    backend().put(name, std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
    a.replica.write({"server", "edited"}, {{"host", "third"}});
    a.replica.write({"server", "back"}, {{"host", "written again"}});
    a.replica.remove({"server", "gone"});
    a.sync(backend(), key_);

    auto outcome = b.sync(backend(), key_);
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(outcome.waiting, 1u);
    const std::vector<std::string> missing{
        "Change 2 of device dev-a is missing (not arrived whole, or refused); its later changes are taken in"};
    EXPECT_EQ(outcome.held, missing);
    EXPECT_EQ(b.replica.find({"server", "edited"})->document()["host"], "third");
    EXPECT_EQ(b.replica.find({"server", "back"})->document()["host"], "written again");
    EXPECT_TRUE(b.replica.find({"server", "gone"})->deleted());
    EXPECT_EQ(b.sync(backend(), key_).held, missing);  // read again, still cut short

    backend().remove(name);
    backend().put(name, whole);
    outcome = b.sync(backend(), key_);
    EXPECT_EQ(outcome.refused, std::vector<std::string>{});
    EXPECT_EQ(outcome.held, std::vector<std::string>{});
    EXPECT_EQ(outcome.received, 1u);
    EXPECT_EQ(b.replica.find({"server", "edited"})->document()["host"], "third");
    EXPECT_FALSE(b.replica.find({"server", "back"})->deleted());
    EXPECT_TRUE(b.replica.find({"server", "gone"})->deleted());
    EXPECT_EQ(b.replica.progress().at("dev-a").seq, 3u);
    EXPECT_EQ(b.sync(backend(), key_).received, 0u);

    for (auto* d : {&a, &b, &c}) d->sync(backend(), key_);
    EXPECT_EQ(documents(a.replica), documents(b.replica));
    EXPECT_EQ(documents(a.replica), documents(c.replica));
    EXPECT_EQ(c.replica.find({"note", "b"})->document()["text"], "typed on b");
}

TEST_P(SyncRunTest, ABackEndFailingMidSyncLeavesNothingHalfTakenAndTheNextSyncCompletes) {
    Device a("dev-a"), b("dev-b");
    for (int i = 0; i < 5; ++i) {
        a.replica.write({"server", std::to_string(i)}, {{"n", i}});
        a.sync(backend(), key_);
    }
    for (std::size_t fail_at = 1; fail_at <= 6; ++fail_at) {
        SCOPED_TRACE(fail_at);
        FailingBackend flaky(backend());
        flaky.fail_from = fail_at;
        EXPECT_THROW(b.sync(flaky, key_), AppError);
        EXPECT_TRUE(b.replica.records().empty());
        EXPECT_TRUE(b.ledger.seen.empty());
    }
    // Sending: the batch stays pending under its name, and goes out once, on the next sync.
    b.replica.write({"note", "b"}, {{"text", "typed on b"}});
    FailingBackend flaky(backend());
    flaky.fail_from = 7;  // list, five reads, the put
    EXPECT_THROW(b.sync(flaky, key_), AppError);
    EXPECT_EQ(b.replica.records().size(), 6u);
    ASSERT_EQ(b.ledger.pending.size(), 1u);
    const auto name = b.ledger.pending[0].name;
    EXPECT_EQ(b.sync(backend(), key_).sent, 1u);
    const auto listed = backend().list();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1);
    a.sync(backend(), key_);
    EXPECT_EQ(documents(a.replica), documents(b.replica));
}

TEST_P(SyncRunTest, ANewDeviceReadsTheSnapshotInsteadOfTheWholeHistory) {
    Device a("dev-a");
    for (std::size_t i = 0; i < kSnapshotEvery + 3; ++i) {
        a.replica.write({"server", "s" + std::to_string(i % 10)}, {{"n", i}});
        a.sync(backend(), key_);
    }
    EXPECT_EQ(backend().list().size(), 4u);  // the snapshot and the three changes after it
    Device fresh("dev-new");
    FailingBackend counting(backend());
    fresh.sync(counting, key_);
    EXPECT_EQ(counting.gets, 4u);
    EXPECT_EQ(documents(fresh.replica), documents(a.replica));
}

std::string backend_name(const ::testing::TestParamInfo<Place (*)()>& info) {
    const char* names[] = {"Folder", "WebDav", "S3"};
    return names[info.index];
}
INSTANTIATE_TEST_SUITE_P(Backends, SyncRunTest, ::testing::Values(&folder_place, &webdav_place, &s3_place),
                         backend_name);

// An object over the bound is refused once, not fetched again at every sync (nor does it stop the sync).
TEST(SyncRun, AnOversizedObjectIsRefusedOnceAndNotReadAgain) {
    test::TempDir dir;
    FolderBackend folder(dir.path() / "sync");
    folder.check();
    const SyncKey key = new_sync_key();
    Device a("dev-a"), b("dev-b");
    a.replica.write({"server", "1"}, {{"host", "h1"}});
    a.sync(folder, key);
    const auto name = folder.list().at(0);
    std::filesystem::resize_file(dir.path() / "sync" / name, kMaxObjectBytes + 1);  // sparse: costs no disk
    FailingBackend counted(folder);

    auto outcome = b.sync(counted, key);
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_NE(outcome.refused[0].find("it is larger than 512 MiB"), std::string::npos) << outcome.refused[0];
    EXPECT_EQ(counted.gets, 1u);
    outcome = b.sync(counted, key);
    EXPECT_EQ(outcome.refused, std::vector<std::string>{});
    EXPECT_EQ(counted.gets, 1u);
}

// A device and the back-end restored from an older copy: the device numbers its changes again from where
// that copy was. Another device that took the later numbers already says so, and takes in its changes from
// there on, once each, its own changes kept.
TEST(SyncRun, ADeviceWhoseSequenceGoesBackIsNamedAndItsChangesAreTakenStill) {
    test::TempDir dir;
    FolderBackend folder(dir.path() / "sync");
    folder.check();
    const SyncKey key = new_sync_key();
    Device a("dev-a"), b("dev-b");
    a.replica.write({"server", "1"}, {{"host", "h1"}});
    a.sync(folder, key);
    EXPECT_EQ(b.sync(folder, key).received, 1u);
    b.replica.write({"server", "b"}, {{"host", "typed on b"}});
    b.sync(folder, key);
    folder.remove(a.ledger.own.back());

    Device restored("dev-a");
    restored.replica.write({"server", "2"}, {{"host", "h2"}});
    restored.sync(folder, key);
    auto outcome = b.sync(folder, key);
    EXPECT_EQ(outcome.refused, std::vector<std::string>{});
    EXPECT_EQ(outcome.received, 1u);
    EXPECT_EQ(outcome.went_back.at("dev-a"),
              "The sequence of device dev-a went back (its change 1 arrived after change 1 was taken in): it or the "
              "back-end was restored from an older copy; its changes from there on are taken in");
    EXPECT_EQ(b.replica.find({"server", "2"})->document()["host"], "h2");

    restored.replica.write({"server", "3"}, {{"host", "h3"}});
    restored.sync(folder, key);
    outcome = b.sync(folder, key);
    EXPECT_EQ(outcome.received, 1u);
    EXPECT_TRUE(outcome.went_back.empty());
    EXPECT_TRUE(outcome.held.empty());
    EXPECT_EQ(b.sync(folder, key).received, 0u);
    restored.sync(folder, key);
    EXPECT_EQ(restored.replica.find({"server", "b"})->document()["host"], "typed on b");
    EXPECT_EQ(b.replica.find({"server", "1"})->document()["host"], "h1");
    EXPECT_EQ(b.replica.find({"server", "3"})->document()["host"], "h3");
}

// The back-end alone restored from an older copy loses changes of a device that goes on numbering after them:
// the others take its later changes at once, and that device, missing its objects there, writes a snapshot
// that brings back what was lost.
TEST(SyncRun, ABackEndRolledBackLosesNothingOfADeviceStillThere) {
    test::TempDir dir;
    FolderBackend folder(dir.path() / "sync");
    folder.check();
    const SyncKey key = new_sync_key();
    Device a("dev-a"), b("dev-b"), c("dev-c");
    a.replica.write({"server", "1"}, {{"host", "h1"}});
    a.sync(folder, key);
    b.sync(folder, key);
    const auto older = dir.path() / "older";
    std::filesystem::copy(dir.path() / "sync", older);
    for (const char* id : {"2", "3"}) {
        a.replica.write({"server", id}, {{"host", std::string("h") + id}});
        a.sync(folder, key);
    }
    std::filesystem::remove_all(dir.path() / "sync");
    std::filesystem::rename(older, dir.path() / "sync");

    a.replica.write({"server", "4"}, {{"host", "h4"}});
    c.replica.write({"server", "c"}, {{"host", "typed on c"}});
    c.sync(folder, key);
    const auto outcome = a.sync(folder, key);
    EXPECT_EQ(outcome.sent, 1u);
    EXPECT_EQ(a.ledger.own.size(), 1u);  // the snapshot, which covers everything of its own
    EXPECT_EQ(b.sync(folder, key).held, std::vector<std::string>{});
    c.sync(folder, key);
    for (const char* id : {"1", "2", "3", "4"}) {
        EXPECT_NE(b.replica.find({"server", id}), nullptr) << id;
        EXPECT_NE(c.replica.find({"server", id}), nullptr) << id;
    }
    EXPECT_EQ(documents(a.replica), documents(b.replica));
    EXPECT_EQ(documents(a.replica), documents(c.replica));
}

TEST(WebDavBackend, ACollectionIsMadeWhenMissingAndAWrongPasswordIsNamed) {
    K5_REQUIRE_PEER(test::WebDavTestServer::unavailable_reason());
    test::WebDavTestServer server;
    WebDavBackend good(server.url() + "deep", test::WebDavTestServer::kUser,
                       SecretText(test::WebDavTestServer::kPassword));
    good.check();
    EXPECT_TRUE(std::filesystem::is_directory(server.root() / "deep"));
    const auto name = new_object_name(ChangeBatch::Kind::changes);
    const std::vector<std::uint8_t> first{1, 2, 3};
    good.put(name, first);
    EXPECT_EQ(good.get(name), first);
    EXPECT_EQ(good.list(), std::vector<std::string>{name});
    good.remove(name);
    EXPECT_TRUE(good.list().empty());

    WebDavBackend bad(server.url() + "deep", test::WebDavTestServer::kUser, SecretText("wrong"));
    try {
        bad.check();
        FAIL() << "a wrong password was taken";
    } catch (const AppError& e) {
        EXPECT_NE(e.detail().find("401 Unauthorized"), std::string::npos) << e.detail();
    }
    EXPECT_THROW(WebDavBackend("http://user:pw@127.0.0.1/", "", SecretText()), AppError);
    EXPECT_THROW(WebDavBackend("file:///etc/", "", SecretText()), AppError);
}

// s3rver does not check Signature V4 signatures, so a wrong secret is not tried here.
TEST(S3Backend, AMissingBucketIsNamedInS3sOwnWords) {
    K5_REQUIRE_PEER(test::S3TestServer::unavailable_reason());
    test::S3TestServer server;
    S3Backend s3({server.endpoint(), "us-east-1", "missing", test::S3TestServer::kKeyId,
                  SecretText(test::S3TestServer::kSecret)});
    try {
        s3.check();
        FAIL() << "a missing bucket was taken";
    } catch (const AppError& e) {
        EXPECT_NE(e.detail().find("404 Not Found (NoSuchBucket)"), std::string::npos) << e.detail();
    }
}

}  // namespace
}  // namespace k5::sync
