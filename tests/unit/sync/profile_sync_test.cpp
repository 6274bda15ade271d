/*
 * Drives several simulated machines through a shared folder back-end and checks that their synced
 * records end up the same. Each machine has its own SQLite profile file and master key. The
 * ProfileSyncTest fixture creates machines on demand inside one temporary directory. The first
 * machine enables sync and hands out a key code, and the others join with it. Each exchange is
 * explicit: a test writes rows with Machine::sql, calls sync_now on the machines in a chosen
 * order, then compares Machine::rows, the decrypted view of every synced table.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "profile/base64.hpp"
#include "profile/profile_database.hpp"
#include "support/temp_dir.hpp"
#include "sync/profile_rows.hpp"
#include "sync/sealed_object.hpp"
#include "sync/sync_service.hpp"
#include "sync/synced_tables.hpp"

namespace k5::sync {
namespace {

// One machine: its own profile file and master-password key, syncing through the shared folder.
struct Machine {
    // Path of this machine's profile database. The first test also scans this file raw for
    // plain-text secrets.
    std::filesystem::path file;
    // Initialized after file because file is declared first, so open sees the path already set.
    std::shared_ptr<ProfileDatabase> database;
    // The constructor swaps this for a shared CryptoService when it gets one; otherwise it gives
    // this one a fresh random session key.
    std::shared_ptr<CryptoService> crypto = std::make_shared<CryptoService>();
    // Built last, on the database pool and crypto, with background set false; the tests drive
    // every exchange through sync_now.
    std::unique_ptr<SyncService> sync;

    // Passing key_of shares the CryptoService object itself, so a machine opened on a copy of
    // another's profile file can read that profile's encrypted columns. With nullptr, each machine
    // is a separate profile under its own random key.
    explicit Machine(std::filesystem::path f, std::shared_ptr<CryptoService> key_of = nullptr)
        : file(std::move(f)), database(ProfileDatabase::open(file.string())) {
        if (key_of) {
            crypto = std::move(key_of);  // the same profile, as a copy of its file opens it
        } else {
            SessionKey key;
            // Fills the whole key with random bytes, so no two machines share a master key and
            // only the sync key code links them.
            randombytes_buf(key.data(), key.size());
            crypto->set_session_key(std::move(key));
        }
        sync = std::make_unique<SyncService>(database->pool, crypto, SyncTiming{.background = false});
    }
    template <class... P>
    void sql(const char* statement, const P&... p) {
        database->pool->execute(statement, p...);
    }
    // Encrypts with this machine's master key and base64-encodes the result. This is for columns
    // that hold sealed text rather than a blob, such as vault note content.
    std::string sealed_text(const std::string& plain) { return base64_encode(crypto::encrypt(*crypto, plain)); }

    // Every synced row, secrets opened: what the user sees of the profile.
    nlohmann::json rows() {
        // Keys have the form "table/id", e.g. "servers/s1", so two machines compare equal only
        // with the same record set and the same values.
        nlohmann::json out = nlohmann::json::object();
        auto db = database->pool->acquire();
        // Reads through this machine's crypto, so encrypted fields come back as plain text.
        // Machines with different master keys can therefore still compare equal.
        ProfileRows read(*db, *crypto);
        for (const auto& table : synced_tables())
            for (const auto& [id, doc] : read.read_all(table))
                out[std::string(table.name) + "/" + id] = nlohmann::json(doc);
        return out;
    }
};

// Back-end settings of the folder kind, pointing at the directory that all machines of a test
// share.
BackendSettings folder_at(const std::filesystem::path& folder) {
    BackendSettings s;
    s.kind = "folder";
    s.folder = folder.string();
    return s;
}

class ProfileSyncTest : public ::testing::Test {
protected:
    // Each call adds a machine whose file is numbered by the count so far: profile-0.db, then
    // profile-1.db. Holding machines by unique_ptr keeps the returned references valid when the
    // vector grows.
    Machine& machine() {
        machines_.push_back(std::make_unique<Machine>(dir_ / ("profile-" + std::to_string(machines_.size()) + ".db")));
        return *machines_.back();
    }
    // Every machine in a test gets the same sync folder under the temporary directory.
    BackendSettings backend() const { return folder_at(dir_ / "sync"); }
    // A new machine joined to the back-end with the first machine's key.
    Machine& joined(const SecretText& code) {
        Machine& m = machine();
        m.sync->join(backend(), code.view());
        return m;
    }
    // Declared before machines_, so the machines are destroyed first, in reverse declaration
    // order.
    test::TempDir dir_;
    std::vector<std::unique_ptr<Machine>> machines_;
};

TEST_F(ProfileSyncTest, TwoAndThreeMachinesEndWithTheSameInventoryAndVaultSecretsIncluded) {
    Machine& a = machine();
    // Rows of four kinds plus a job, three of them carrying secrets: a blob-encrypted password,
    // sealed note text and an encrypted job request.
    a.sql("INSERT INTO folders (id, name) VALUES ('f1', 'Production')");
    a.sql(
        "INSERT INTO servers (id, name, host, port, username, auth_type, encrypted_password, folder_id) "
        "VALUES ('s1', 'web', '10.0.0.5', 22, 'root', 'password', ?, 'f1')",
        crypto::encrypt(*a.crypto, "hunter2"));
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops')");
    a.sql("INSERT INTO vault_notes (id, project_id, title, content) VALUES ('n1', 'p1', 'Runbook', ?)",
          a.sealed_text("restart nginx"));
    a.sql("INSERT INTO worker_jobs (id, name, request, schedule) VALUES ('j1', 'nightly', ?, '0 3 * * *')",
          crypto::encrypt(*a.crypto, R"({"command":"apt-get -y upgrade"})"));
    // The returned key code is what the other machines pass to join.
    const auto code = a.sync->enable(backend());
    a.sync->sync_now();

    Machine& b = machine();
    // b writes its own rows before joining; they must reach c, so joining merges them instead of
    // dropping them.
    b.sql(
        "INSERT INTO servers (id, name, host, port, username, auth_type) VALUES ('s2', 'db', 'db1', 22, 'pg', "
        "'agent')");
    // A serial-console server with a JSON settings string, which must arrive on c character for
    // character.
    b.sql(
        "INSERT INTO servers (id, name, host, port, username, auth_type, protocol, serial_settings) VALUES ('s3', "
        "'console', '/dev/ttyS0', 0, '', 'password', 'serial', '{\"device\":\"/dev/ttyS0\",\"speed\":9600}')");
    b.sync->join(backend(), code.view());
    b.sync->sync_now();
    Machine& c = machine();
    c.sync->join(backend(), code.view());
    // Two full rounds, so each machine also takes what the others uploaded after its own turn in
    // the first round.
    for (auto* m : {&a, &b, &c}) m->sync->sync_now();
    for (auto* m : {&a, &b, &c}) m->sync->sync_now();

    EXPECT_EQ(a.rows(), b.rows());
    EXPECT_EQ(a.rows(), c.rows());
    // rows() opens secrets, so the encrypted password column compares as its plain text.
    EXPECT_EQ(c.rows()["servers/s1"]["encrypted_password"], "hunter2");
    EXPECT_EQ(c.rows()["vault_notes/n1"]["content"], "restart nginx");
    EXPECT_EQ(c.rows()["servers/s2"]["name"], "db");
    EXPECT_EQ(c.rows()["servers/s3"]["serial_settings"], R"({"device":"/dev/ttyS0","speed":9600})");
    EXPECT_EQ(c.rows()["worker_jobs/j1"]["request"], R"({"command":"apt-get -y upgrade"})");

    // Nothing readable at the back-end or in the profile's sync tables.
    for (const auto& file : std::vector<std::filesystem::path>{a.file, dir_ / "sync"}) {
        std::string all;
        if (std::filesystem::is_directory(file)) {
            for (const auto& e : std::filesystem::directory_iterator(file)) {
                std::ifstream in(e.path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(in), {});
            }
        } else {
            // Checkpoints the SQLite write-ahead log into the main file first. Otherwise rows
            // still held only in the -wal file would escape the scan.
            a.database->pool->execute_script("PRAGMA wal_checkpoint(TRUNCATE)");
            std::ifstream in(file, std::ios::binary);
            all.assign(std::istreambuf_iterator<char>(in), {});
        }
        for (const char* secret : {"hunter2", "restart nginx", "apt-get -y upgrade", "10.0.0.5"})
            EXPECT_EQ(all.find(secret) == std::string::npos, file == a.file ? secret != std::string("10.0.0.5") : true)
                << secret << " in " << file;
    }
}

TEST_F(ProfileSyncTest, ConcurrentEditsAndDeletesOnTwoMachinesLoseNothing) {
    Machine& a = machine();
    // A note under a project, two folders and a server, all synced to b before the conflicting
    // edits below.
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops')");
    a.sql("INSERT INTO vault_notes (id, project_id, title, content) VALUES ('n1', 'p1', 'Runbook', NULL)");
    a.sql("INSERT INTO folders (id, name) VALUES ('f1', 'Old')");
    a.sql("INSERT INTO folders (id, name) VALUES ('f2', 'New')");
    a.sql(
        "INSERT INTO servers (id, name, host, port, username, auth_type) VALUES ('s1', 'web', 'h', 22, 'u', 'agent')");
    const auto code = a.sync->enable(backend());
    a.sync->sync_now();
    Machine& b = joined(code);
    b.sync->sync_now();

    a.sql("DELETE FROM vault_projects WHERE id = 'p1'");           // cascades to the note
    a.sql("UPDATE folders SET parent_id = 'f2' WHERE id = 'f1'");  // moved on one...
    a.sql("UPDATE servers SET name = 'web-a' WHERE id = 's1'");
    // The pause puts each of b's edits later in time than a's, which the expectations below rely
    // on.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b.sql("UPDATE vault_notes SET title = 'Runbook v2' WHERE id = 'n1'");  // ...a later edit keeps the note
    b.sql("DELETE FROM folders WHERE id = 'f1'");                          // ...deleted on the other, later
    b.sql("UPDATE servers SET host = 'h2' WHERE id = 's1'");
    // Order a, b, a: a uploads first, b takes a's changes and uploads its own, then a takes b's.
    a.sync->sync_now();
    b.sync->sync_now();
    a.sync->sync_now();

    EXPECT_EQ(a.rows(), b.rows());
    const auto rows = a.rows();
    EXPECT_EQ(rows["vault_notes/n1"]["title"], "Runbook v2");
    EXPECT_TRUE(rows.contains("vault_projects/p1"));  // kept for the note that lives on
    EXPECT_FALSE(rows.contains("folders/f1"));
    // Edits to different fields of s1 on each machine are both kept.
    EXPECT_EQ(rows["servers/s1"]["name"], "web-a");
    EXPECT_EQ(rows["servers/s1"]["host"], "h2");
    // History is oldest first; f1 has three versions: its creation, a's move under f2 and b's
    // deletion.
    const auto history = b.sync->history({"folders", "f1"});
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1]["fields"]["parent_id"], "f2");  // the move, replaced, kept
}

// Two machines that change one field without having seen each other's change: the later write wins, and
// both say so, in the status and on the version it set aside; an edit made after syncing sets nothing aside,
// nor do concurrent edits of different fields.
TEST_F(ProfileSyncTest, AConcurrentEditSetAsideIsNamedInTheStatusAndTheHistory) {
    Machine& a = machine();
    a.sql(
        "INSERT INTO servers (id, name, host, port, username, auth_type) VALUES ('s1', 'web', 'h', 22, 'u', "
        "'agent')");
    a.sql(
        "INSERT INTO servers (id, name, host, port, username, auth_type) VALUES ('s2', 'db', 'h', 22, 'u', "
        "'agent')");
    const auto code = a.sync->enable(backend());
    a.sync->sync_now();
    Machine& b = joined(code);
    b.sync->sync_now();

    // updated_at differs on the two machines too, yet only port is named as the clashing field
    // below, so that column does not count as one.
    a.sql("UPDATE servers SET port = 2201, updated_at = 'a' WHERE id = 's1'");
    // s2 gets edits of different fields on each machine (host on a, name on b), so nothing about
    // it is set aside.
    a.sql("UPDATE servers SET host = 'ha' WHERE id = 's2'");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b.sql("UPDATE servers SET port = 2202, name = 'web-b', updated_at = 'b' WHERE id = 's1'");
    b.sql("UPDATE servers SET name = 'db-b' WHERE id = 's2'");
    a.sync->sync_now();
    b.sync->sync_now();
    a.sync->sync_now();

    // b's write was later, so its port 2202 wins.
    EXPECT_EQ(a.rows()["servers/s1"]["port"], 2202);
    // The entry names the record by kind and id, and by its current name, web-b from b's edit.
    const Json named = Json::array({Json{{"kind", "servers"}, {"id", "s1"}, {"name", "web-b"}}});
    EXPECT_EQ(a.sync->status()["setAside"], named);
    EXPECT_EQ(b.sync->status()["setAside"], named);
    for (Machine* m : {&a, &b}) {
        // Versions of s1, oldest first: the original; a's edit, set aside by b's, naming the
        // clashing field and b's device; then b's winning edit.
        const auto history = m->sync->history({"servers", "s1"});
        ASSERT_EQ(history.size(), 3u);
        EXPECT_FALSE(history[0].contains("setAsideBy"));
        EXPECT_EQ(history[1]["setAsideBy"]["fields"], nlohmann::json::array({"port"}));
        EXPECT_EQ(history[1]["setAsideBy"]["device"], history[2]["device"]);
        EXPECT_FALSE(history[2].contains("setAsideBy"));
        for (const auto& v : m->sync->history({"servers", "s2"})) EXPECT_FALSE(v.contains("setAsideBy"));
    }

    a.sql("UPDATE servers SET port = 2203 WHERE id = 's1'");  // after seeing b's: a plain later edit
    a.sync->sync_now();
    b.sync->sync_now();
    // The earlier entry stays in the status, and b's version is not marked set aside by this later
    // edit.
    EXPECT_EQ(b.sync->status()["setAside"], named);
    EXPECT_FALSE(b.sync->history({"servers", "s1"})[2].contains("setAsideBy"));
}

// Trusted host keys and preferences have ids that name what they are, so two machines writing one write
// the same record: the later write wins, the other stays in its history; a removal against a later edit
// keeps the edit. Neither kind has triggers of a migration: those made from the list capture them.
TEST_F(ProfileSyncTest, HostKeysAndPreferencesWrittenOnTwoMachinesMergeLikeEveryRecord) {
    // Ids such as "[h]:2222 ssh-ed25519" are built from what the key is, so the same key written
    // on two machines is one record.
    const char* kKey = "INSERT INTO trusted_host_keys (id, host, port, key_type, key_base64) VALUES (?, ?, ?, ?, ?)";
    // As the app writes them: an upsert, whose conflict handling also rules the capture triggers' inserts.
    const char* kPreference =
        "INSERT INTO profile_preferences (id, value) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET value = "
        "excluded.value";
    Machine& a = machine();
    // Preference values are JSON text, so a string is stored with its quotes.
    a.sql(kPreference, "theme", "\"dark\"");
    const auto code = a.sync->enable(backend());
    a.sync->sync_now();
    // A machine joining later: its keys are merged in, its preferences give way to the profile's.
    Machine& b = machine();
    b.sql(kPreference, "theme", "\"light\"");
    b.sql(kPreference, "zoomless", "1");
    b.sql(kKey, "j ssh-ed25519", "j", 22, "ssh-ed25519", "AAAAjoined");
    b.sync->join(backend(), code.view());
    b.sync->sync_now();
    a.sync->sync_now();
    // b's theme and zoomless give way to the profile's, while b's host key reaches a.
    EXPECT_EQ(b.rows()["profile_preferences/theme"]["value"], "\"dark\"");
    EXPECT_FALSE(b.rows().contains("profile_preferences/zoomless"));
    EXPECT_EQ(a.rows()["trusted_host_keys/j ssh-ed25519"]["key_base64"], "AAAAjoined");

    a.sql(kKey, "[h]:2222 ssh-ed25519", "h", 2222, "ssh-ed25519", "AAAAfromA");
    a.sql(kPreference, "accentColor", "\"teal\"");
    a.sql(kPreference, "autoReconnect", "true");
    a.sync->sync_now();
    b.sync->sync_now();
    // a removes autoReconnect; b sets it later, so the edit must survive the removal.
    a.sql("DELETE FROM profile_preferences WHERE id = 'autoReconnect'");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A second key type for the same host and port is a separate record.
    b.sql(kKey, "[h]:2222 ssh-rsa", "h", 2222, "ssh-rsa", "AAAArsa");
    b.sql("UPDATE trusted_host_keys SET key_base64 = 'AAAAfromB' WHERE id = '[h]:2222 ssh-ed25519'");
    b.sql(kPreference, "accentColor", "\"gold\"");
    b.sql(kPreference, "autoReconnect", "false");
    // Runs a, b, then a again, so each machine takes the other's changes.
    for (auto* m : {&a, &b, &a}) m->sync->sync_now();

    EXPECT_EQ(a.rows(), b.rows());
    const auto rows = a.rows();
    EXPECT_EQ(rows["trusted_host_keys/[h]:2222 ssh-ed25519"]["key_base64"], "AAAAfromB");
    EXPECT_EQ(rows["trusted_host_keys/[h]:2222 ssh-rsa"]["key_base64"], "AAAArsa");
    EXPECT_EQ(rows["profile_preferences/accentColor"]["value"], "\"gold\"");
    EXPECT_EQ(rows["profile_preferences/autoReconnect"]["value"], "false");
    // Two versions of the ed25519 key: a's original, then b's replacing edit.
    const auto history = a.sync->history({"trusted_host_keys", "[h]:2222 ssh-ed25519"});
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["fields"]["key_base64"], "AAAAfromA");
}

TEST_F(ProfileSyncTest, FoldersMovedIntoEachOtherOnTwoMachinesStayInTheTree) {
    Machine& a = machine();
    a.sql("INSERT INTO folders (id, name) VALUES ('f1', 'One')");
    a.sql("INSERT INTO folders (id, name) VALUES ('f2', 'Two')");
    const auto code = a.sync->enable(backend());
    a.sync->sync_now();
    Machine& b = joined(code);
    b.sync->sync_now();
    // Together these moves would make f1 and f2 each other's parent; no pause separates them.
    a.sql("UPDATE folders SET parent_id = 'f2' WHERE id = 'f1'");
    b.sql("UPDATE folders SET parent_id = 'f1' WHERE id = 'f2'");
    a.sync->sync_now();
    b.sync->sync_now();
    a.sync->sync_now();
    // Both machines must keep f2 under f1 and f1 at the top, so the tree has no cycle.
    for (auto* m : {&a, &b}) {
        EXPECT_TRUE(m->rows()["folders/f1"]["parent_id"].is_null());
        EXPECT_EQ(m->rows()["folders/f2"]["parent_id"], "f1");
    }
}

TEST_F(ProfileSyncTest, AnOlderVersionIsRestoredEverywhere) {
    Machine& a = machine();
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'First name')");
    // Sync is enabled before the rename, so both names become versions of p1.
    const auto code = a.sync->enable(backend());
    a.sql("UPDATE vault_projects SET name = 'Second name' WHERE id = 'p1'");
    a.sync->sync_now();
    Machine& b = joined(code);
    b.sync->sync_now();
    const auto history = b.sync->history({"vault_projects", "p1"});
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["fields"]["name"], "First name");
    // Index 0 is the oldest version. Restoring it rewrites the row on b at once, before any sync.
    b.sync->restore({"vault_projects", "p1"}, 0);
    EXPECT_EQ(b.rows()["vault_projects/p1"]["name"], "First name");
    // b must send the restore as a new change for a to take it.
    b.sync->sync_now();
    a.sync->sync_now();
    EXPECT_EQ(a.rows()["vault_projects/p1"]["name"], "First name");
}

TEST_F(ProfileSyncTest, EveryKindOfRecordIsListedByNameDeletedOnesToo) {
    Machine& a = machine();
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops'), ('p2', 'Dev')");
    a.sql("INSERT INTO vault_notes (id, project_id, title, content) VALUES ('n1', 'p1', 'Runbook', 'x')");
    a.sql(
        "INSERT INTO trusted_host_keys (id, host, port, key_type, key_base64) "
        "VALUES ('[db.example]:2222 ssh-ed25519', 'db.example', 2222, 'ssh-ed25519', 'AAAA')");
    a.sql("INSERT INTO profile_preferences (id, value) VALUES ('accentColor', '\"teal\"')");
    // p2 is deleted after enable, so it stays listed, marked deleted.
    a.sync->enable(backend());
    a.sql("DELETE FROM vault_projects WHERE id = 'p2'");
    a.sync->sync_now();

    // Expected lists in order, with deleted p2 before p1. The name comes from the name or title
    // column, or is the id itself for host keys and preferences. A kind with no records gives an
    // empty array.
    const std::pair<const char*, nlohmann::json> cases[] = {
        {"vault_projects",
         {{{"id", "p2"}, {"name", "Dev"}, {"deleted", true}}, {{"id", "p1"}, {"name", "Ops"}, {"deleted", false}}}},
        {"vault_notes", {{{"id", "n1"}, {"name", "Runbook"}, {"deleted", false}}}},
        {"trusted_host_keys",
         {{{"id", "[db.example]:2222 ssh-ed25519"}, {"name", "[db.example]:2222 ssh-ed25519"}, {"deleted", false}}}},
        {"profile_preferences", {{{"id", "accentColor"}, {"name", "accentColor"}, {"deleted", false}}}},
        {"servers", nlohmann::json::array()},
    };
    for (const auto& [kind, expected] : cases) EXPECT_EQ(nlohmann::json(a.sync->records(kind)), expected) << kind;
}

TEST_F(ProfileSyncTest, AnUnreachableBackEndChangesNothingAndTheNextSyncCompletes) {
    Machine& a = machine();
    const auto code = a.sync->enable(backend());
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops')");
    a.sync->sync_now();
    Machine& b = joined(code);
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p2', 'Dev')");
    a.sync->sync_now();

    // Moving the folder away makes the back-end unreachable for b's next sync.
    std::filesystem::rename(dir_ / "sync", dir_ / "away");
    const auto before = b.rows();
    // The failed sync must throw, leave b's rows untouched and report the listing error in its
    // status.
    EXPECT_THROW(b.sync->sync_now(), AppError);
    EXPECT_EQ(b.rows(), before);
    EXPECT_NE(b.sync->status()["error"].get<std::string>().find("cannot list"), std::string::npos);
    // With the folder back, the next sync catches b up with a and clears the error to an empty
    // string.
    std::filesystem::rename(dir_ / "away", dir_ / "sync");
    b.sync->sync_now();
    EXPECT_EQ(b.rows(), a.rows());
    EXPECT_EQ(b.sync->status()["error"], "");
}

TEST_F(ProfileSyncTest, AChangeLeftWaitingByAnOlderVersionAsPlainTextIsStillSent) {
    Machine& a = machine();
    const auto code = a.sync->enable(backend());
    a.sync->sync_now();
    Machine& b = joined(code);
    // With the back-end away, a's change stays in sync_objects as a pending batch.
    std::filesystem::rename(dir_ / "sync", dir_ / "away");
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops')");
    EXPECT_THROW(a.sync->sync_now(), AppError);

    // Older versions kept a waiting batch as its JSON text rather than compressed.
    const auto row =
        a.database->pool->query_one("SELECT name, encrypted_batch FROM sync_objects WHERE state = 'pending'");
    // Undoes the stored form: decrypt, base64-decode, decompress, then render the batch as JSON
    // text.
    const auto compressed = crypto::decrypt(*a.crypto, row.get<db::Blob>("encrypted_batch"));
    const auto text = batch_text(decompress_batch(*base64_decode_canonical(compressed.view())));
    // Stores that text encrypted, without compression, in place of the batch.
    a.sql("UPDATE sync_objects SET encrypted_batch = ? WHERE name = ?", crypto::encrypt(*a.crypto, text),
          row.get<std::string>("name"));

    std::filesystem::rename(dir_ / "away", dir_ / "sync");
    // The plain-text batch must still be sent and taken by b.
    a.sync->sync_now();
    b.sync->sync_now();
    EXPECT_TRUE(b.rows().contains("vault_projects/p1"));
    EXPECT_EQ(b.rows(), a.rows());
}

// A change object of one machine cut short at the back-end: the machines take its later changes meanwhile,
// children of records it makes too (written, or linked to them, once they come), and name what is missing,
// through a restart of the app; once whole, it is taken and the profiles are the same.
TEST_F(ProfileSyncTest, ChangesPastATruncatedObjectAreTakenAndItsRecordsJoinThemOnceWhole) {
    Machine& a = machine();
    const auto code = a.sync->enable(backend());
    a.sync->sync_now();
    Machine& b = joined(code);
    b.sync->sync_now();
    // Snapshot of the back-end's file paths, used to find the object that a's next sync writes.
    const auto names = [&] {
        std::set<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "sync")) out.insert(e.path());
        return out;
    };
    const auto before = names();
    a.sql("INSERT INTO folders (id, name) VALUES ('f1', 'Production')");
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops')");
    a.sync->sync_now();
    std::filesystem::path cut;
    // cut is a path absent before a's sync; the assertion below ensures one was found.
    for (const auto& path : names())
        if (!before.count(path)) cut = path;
    ASSERT_FALSE(cut.empty());
    std::string whole;
    {
        std::ifstream in(cut, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Halves the object on disk; whole keeps its bytes for later.
    std::filesystem::resize_file(cut, whole.size() / 2);
    // s1 links to f1 and n1 to p1, both records of the cut object, and the two are sent in a later
    // object.
    a.sql(
        "INSERT INTO servers (id, name, host, port, username, auth_type, folder_id) "
        "VALUES ('s1', 'web', 'web1', 22, 'root', 'agent', 'f1')");
    a.sql("INSERT INTO vault_notes (id, project_id, title, content) VALUES ('n1', 'p1', 'Runbook', ?)",
          a.sealed_text("restart nginx"));
    a.sync->sync_now();

    // b takes the later object: s1 arrives without its folder link, n1 is not written for lack of
    // its project, and f1 is absent.
    b.sync->sync_now();
    auto rows = b.rows();
    EXPECT_TRUE(rows["servers/s1"]["folder_id"].is_null());
    EXPECT_FALSE(rows.contains("vault_notes/n1"));
    EXPECT_FALSE(rows.contains("folders/f1"));
    const auto status = b.sync->status();
    // Status names one held item, starting "Change ", and one refused object.
    ASSERT_EQ(status["held"].size(), 1u);
    EXPECT_EQ(status["held"][0].get<std::string>().rfind("Change ", 0), 0u) << status["held"];
    EXPECT_EQ(status["refused"].size(), 1u);

    // A fresh SyncService on the same database stands for an app restart; what b holds must
    // survive it.
    b.sync = std::make_unique<SyncService>(b.database->pool, b.crypto, SyncTiming{.background = false});
    // Writes the whole object back.
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole;
    b.sync->sync_now();
    rows = b.rows();
    // Once the object is whole, f1 arrives, s1 is linked to it and n1 is written.
    EXPECT_EQ(rows["servers/s1"]["folder_id"], "f1");
    EXPECT_EQ(rows["vault_notes/n1"]["content"], "restart nginx");
    EXPECT_EQ(b.rows(), a.rows());
    // A later round of changes leaves the held list empty.
    a.sql("UPDATE servers SET host = 'web2' WHERE id = 's1'");
    a.sync->sync_now();
    b.sync->sync_now();
    EXPECT_EQ(b.sync->status()["held"], Json::array());
    EXPECT_EQ(b.rows(), a.rows());
}

// A machine and the back-end both restored from older copies: the machine numbers its changes again from
// where its copy was. Another machine names it on its sync page and takes its changes all the same, its own
// changes kept on both.
TEST_F(ProfileSyncTest, AMachineAndBackEndRestoredFromOlderCopiesAreNamedAndTheirChangesTaken) {
    Machine& a = machine();
    const auto code = a.sync->enable(backend());
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops')");
    a.sync->sync_now();
    Machine& b = joined(code);
    b.sql("INSERT INTO vault_projects (id, name) VALUES ('pb', 'Typed on b')");
    b.sync->sync_now();
    a.sync->sync_now();
    const auto older = dir_ / "older.db";
    // VACUUM INTO writes a copy of a's profile to older.db, taken together with the copy of the
    // back-end.
    a.sql("VACUUM INTO ?", older.string());
    std::filesystem::copy(dir_ / "sync", dir_ / "sync-older");
    // p2 is synced after the copies, so the restored back-end lacks it while b still has it.
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p2', 'Lost with the back-end')");
    a.sync->sync_now();
    b.sync->sync_now();
    // a is closed before its back-end is swapped; its crypto is reused below.
    a.sync->close();
    std::filesystem::remove_all(dir_ / "sync");
    std::filesystem::rename(dir_ / "sync-older", dir_ / "sync");

    // Opens the copy with a's own CryptoService, so it is the same profile under the same key.
    Machine restored(older, a.crypto);
    restored.sql("INSERT INTO vault_projects (id, name) VALUES ('p3', 'Written after the restore')");
    // This machine numbers its changes again from the copy's point, behind what b has already seen
    // from this device.
    restored.sync->sync_now();
    b.sync->sync_now();
    const auto held = b.sync->status()["held"];
    ASSERT_EQ(held.size(), 1u) << held;
    const auto device = restored.sync->status()["deviceId"].get<std::string>();
    // b names the device whose sequence went back, yet holds all four projects: p1 and pb from
    // before, p2 kept, p3 new.
    EXPECT_EQ(held[0].get<std::string>().rfind("The sequence of device " + device + " went back", 0), 0u) << held;
    auto rows = b.rows();
    for (const char* id : {"p1", "pb", "p2", "p3"}) EXPECT_TRUE(rows.contains(std::string("vault_projects/") + id));

    restored.sql("UPDATE vault_projects SET name = 'Renamed' WHERE id = 'p3'");
    restored.sync->sync_now();
    b.sync->sync_now();
    EXPECT_EQ(b.rows()["vault_projects/p3"]["name"], "Renamed");
    EXPECT_EQ(b.sync->status()["held"], held);  // still named
    // The restored machine also has b's pb.
    EXPECT_TRUE(restored.rows().contains("vault_projects/pb"));
}

TEST_F(ProfileSyncTest, AWrongKeyIsRefusedAndDisablingKeepsEveryRecord) {
    Machine& a = machine();
    a.sql("INSERT INTO vault_projects (id, name) VALUES ('p1', 'Ops')");
    a.sync->enable(backend());
    a.sync->sync_now();
    Machine& b = machine();
    try {
        // A freshly made key, encoded as a code, does not open what a stored.
        b.sync->join(backend(), sync_key_code(new_sync_key()).view());
        FAIL() << "joined with another key";
    } catch (const AppError& e) {
        EXPECT_EQ(e.detail(), "This sync key does not open what is stored at that back-end");
    }
    // The refused join leaves b disabled.
    EXPECT_FALSE(b.sync->status()["enabled"].get<bool>());
    const auto rows = a.rows();
    // disable keeps every row; any later sync_now throws.
    a.sync->disable();
    EXPECT_EQ(a.rows(), rows);
    EXPECT_FALSE(a.sync->status()["enabled"].get<bool>());
    EXPECT_THROW(a.sync->sync_now(), AppError);
}

}  // namespace
}  // namespace k5::sync
