/*
 * Drives the profile commands through a test command harness and checks what they leave behind:
 * JSON answers and error texts, the files in the data directory, the text of profiles.json, and
 * whether the active profile is absent, locked or unlocked. Small helpers build create_profile
 * arguments, list a directory in sorted order and turn the active profile's lock state into a
 * string. A fixture builds a legacy database with only its first five migrations, a master
 * password and twenty rows held back in the write-ahead log, so takeover tests can see whether the
 * log travels with the file. Other tests cover refused or failing creates, deleting only the
 * profile's own files, wiping the key on logout or switch, concurrent create and load, and
 * resetting the legacy files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "commands/profile_services.hpp"
#include "local/external_editor.hpp"
#include "profile/db/migrations.hpp"
#include "support/command_harness.hpp"
#include "support/error_text.hpp"
#include "support/files.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// Nine characters with an uppercase letter, so it passes both rules the policy test below reports.
const char* kPassword = "Passw0rdX";

// migrateLegacy is always set because the command rejects arguments without it; password is left
// out when nullopt is passed. For example create_args("A", std::nullopt, true) gives
// {"displayName":"A","migrateLegacy":true}, which the takeover tests use to keep the legacy
// database's own password.
Json create_args(const std::string& name, std::optional<std::string> password = kPassword, bool legacy = false) {
    Json args{{"displayName", name}, {"migrateLegacy", legacy}};
    if (password) args["password"] = *password;
    return args;
}

// Only names are kept, sorted so the comparisons with expected vectors do not depend on directory
// iteration order.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// error_text yields "no error" when get_unlocked throws nothing, so both the no-profile and the
// locked state come back as their error text and success as "unlocked".
std::string locked_state(test::CommandHarness& h) {
    std::string e = test::error_text([&] { h.state->active_profile->get_unlocked(); });
    return e == "no error" ? "unlocked" : e;
}

// The first authenticate fails outright because no profile exists yet, unlike a wrong password
// later, which just answers false.
TEST(ProfileCommands, CreateAuthenticateLogoutLoadDelete) {
    test::CommandHarness h;
    EXPECT_EQ(h.ok("check_setup_needed"), Json(true));
    EXPECT_EQ(h.fails("authenticate", {{"password", kPassword}}), "Authentication error: No active profile");

    Json meta = h.ok("create_profile", create_args("Work"));
    ASSERT_TRUE(meta.is_object());
    const std::string id = meta["id"].get<std::string>();
    // A version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(
        std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // lastUsedAt is copied from the answer itself because its value changes per run; its format is
    // checked next. dbPath is the data directory plus the id and ".db".
    EXPECT_EQ(meta, (Json{{"id", id},
                          {"displayName", "Work"},
                          {"lastUsedAt", meta["lastUsedAt"]},
                          {"dbPath", (h.data_dir() / (id + ".db")).string()}}));
    // A UTC timestamp with no fraction or with 3, 6 or 9 fractional digits, always ending in
    // +00:00.
    EXPECT_TRUE(std::regex_match(meta["lastUsedAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
    EXPECT_TRUE(fs::is_regular_file(h.data_dir() / (id + ".db")));
    EXPECT_TRUE(fs::is_directory(h.data_dir() / "external_editor_temp"));
    // A plain text search, so it relies on the registry being written with one space after the
    // colon.
    EXPECT_NE(test::read_file(h.data_dir() / "profiles.json").find("\"active_profile_id\": \"" + id + "\""),
              std::string::npos);
    EXPECT_EQ(h.ok("get_profiles"), Json::array({meta}));
    EXPECT_EQ(h.ok("check_setup_needed"), Json(false));

    // A new profile is open but locked until its master password is verified.
    EXPECT_EQ(locked_state(h), "Authentication error: Profile is locked");
    // Differs from kPassword only in the case of its first letter, so the check is case-sensitive;
    // a wrong password answers false and the profile stays locked.
    EXPECT_EQ(h.ok("authenticate", {{"password", "passw0rdX"}}), Json(false));
    EXPECT_EQ(locked_state(h), "Authentication error: Profile is locked");
    EXPECT_EQ(h.ok("authenticate", {{"password", kPassword}}), Json(true));
    EXPECT_EQ(locked_state(h), "unlocked");
    auto unlocked = h.state->active_profile->get();
    // An encrypt and decrypt round trip shows the unlocked crypto service now holds a usable
    // session key.
    EXPECT_EQ(crypto::decrypt(*unlocked->crypto_service, crypto::encrypt(*unlocked->crypto_service, "s3cret")).view(),
              "s3cret");
    // A wrong password later does not take the key away.
    EXPECT_EQ(h.ok("authenticate", {{"password", "nope"}}), Json(false));
    EXPECT_EQ(locked_state(h), "unlocked");

    // logout answers null and leaves no active profile; a second logout still succeeds, and the
    // profile stays in the registry.
    EXPECT_EQ(h.ok("logout"), Json(nullptr));
    EXPECT_EQ(locked_state(h), "Authentication error: No active profile");
    EXPECT_FALSE(unlocked->crypto_service->has_session_key());  // wiped, although this command still holds it
    EXPECT_EQ(h.ok("logout"), Json(nullptr));
    EXPECT_NE(test::read_file(h.data_dir() / "profiles.json").find(id), std::string::npos);

    // Loading opens the profile locked again; the earlier authentication does not carry over.
    EXPECT_EQ(h.ok("load_profile", {{"id", id}}), Json(nullptr));
    EXPECT_EQ(locked_state(h), "Authentication error: Profile is locked");
    EXPECT_EQ(h.ok("authenticate", {{"password", kPassword}}), Json(true));

    EXPECT_EQ(h.ok("delete_profile", {{"id", id}}), Json(nullptr));
    EXPECT_EQ(locked_state(h), "Authentication error: No active profile");
    EXPECT_EQ(h.ok("get_profiles"), Json::array());
    // Only the editor temp directory and the registry remain; the profile's database file is gone.
    EXPECT_EQ(files_in(h.data_dir()), (std::vector<std::string>{"external_editor_temp", "profiles.json"}));
    EXPECT_EQ(test::read_file(h.data_dir() / "profiles.json"),
              "{\n  \"active_profile_id\": null,\n  \"profiles\": {}\n}");
}

// The loop reuses one harness, so each case also confirms the one before it left no profile and
// not a single file, not even profiles.json.
TEST(ProfileCommands, CreateRefusedByThePolicyLeavesNothing) {
    test::CommandHarness h;
    struct Case {
        std::optional<std::string> password;
        std::string text;
    } cases[] = {
        {"password1", "Invalid input: Password must contain at least one uppercase letter (A-Z)"},
        {"Short1", "Invalid input: Password must be at least 8 characters"},
        {std::nullopt, "Invalid input: Password must be at least 8 characters"},  // it could never be unlocked
    };
    for (const auto& c : cases) {
        // With no password at all the length rule is the one reported.
        EXPECT_EQ(h.fails("create_profile", create_args("Broken", c.password)), c.text);
        EXPECT_EQ(h.ok("get_profiles"), Json::array());
        EXPECT_EQ(files_in(h.data_dir()), std::vector<std::string>{});
    }
    // The missing migrateLegacy key is caught while decoding the arguments, before any password
    // check.
    EXPECT_EQ(h.fails("create_profile", Json{{"displayName", "x"}, {"password", kPassword}}),
              "invalid args `migrateLegacy` for command `create_profile`: command create_profile missing required key "
              "migrateLegacy");
}

TEST(ProfileCommands, CreateThatFailsLaterRemovesWhatItMade) {
    test::CommandHarness h;
    std::string first = h.ok("create_profile", create_args("First"))["id"];
    ASSERT_EQ(h.ok("authenticate", {{"password", kPassword}}), Json(true));
    // A legacy database whose schema migration 6 cannot extend.
    {
        // The pool lives only in this block, so it is released before the command runs.
        auto legacy = db::Pool::open(h.data_dir() / "tovrin.db");
        // This table already has a protocol column, so the later migration that adds that column
        // fails with a duplicate column error.
        legacy->execute_script(
            "CREATE TABLE servers (id TEXT PRIMARY KEY, name TEXT NOT NULL, host TEXT NOT NULL, port INTEGER NOT NULL,"
            " username TEXT NOT NULL, auth_type TEXT NOT NULL, encrypted_password BLOB, encrypted_private_key BLOB,"
            " folder_id TEXT, created_at TEXT, updated_at TEXT, protocol TEXT)");
    }
    ::testing::internal::CaptureStderr();
    // Whatever the failing create writes to stderr is captured and thrown away.
    std::string error = h.fails("create_profile", create_args("Second", kPassword, true));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error,
              "Migration error: while executing migration 20240101000006: error returned from database: (code: 1) "
              "duplicate column name: protocol");
    // Only the first profile remains, it is still the registry's active one, and the half-made
    // second database has been removed.
    Json profiles = h.ok("get_profiles");
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]["id"], first);
    EXPECT_NE(test::read_file(h.data_dir() / "profiles.json").find("\"active_profile_id\": \"" + first + "\""),
              std::string::npos);
    std::vector<std::string> databases;
    for (const auto& f : files_in(h.data_dir()))
        if (f.ends_with(".db")) databases.push_back(f);
    EXPECT_EQ(databases, (std::vector<std::string>{first + ".db", "tovrin.db"}));
    // The legacy file was not moved aside, since its migration failed.
    EXPECT_EQ(h.ok("check_legacy_db_exists"), Json(true));
    EXPECT_EQ(locked_state(h), "unlocked");  // the first profile stayed open
}

// A legacy database from an earlier version: the first five migrations, a master password, and rows that are
// still only in its write-ahead log because a connection keeps it open.
class LegacyDatabaseTest : public ::testing::Test {
protected:
    // Order matters: migrations, then the password, then a TRUNCATE checkpoint so the main file
    // holds everything so far; after that autocheckpoint is turned off on the writing connection
    // so the twenty inserted rows stay only in the log. legacy is a member so the pool stays open
    // for the whole test.
    LegacyDatabaseTest() {
        legacy = db::Pool::open(h.data_dir() / "tovrin.db");
        // Only the first five profile migrations; the rest, which add the protocol column, are
        // left for the takeover.
        std::vector<db::Migration> early(db::profile_migrations().begin(), db::profile_migrations().begin() + 5);
        db::run_migrations(*legacy, early);
        AuthService(legacy).set_master_password("Legacy0ne");
        legacy->execute_script("PRAGMA wal_checkpoint(TRUNCATE)");
        auto writer = legacy->acquire();
        writer->execute_script("PRAGMA wal_autocheckpoint = 0");
        for (int i = 0; i < 20; ++i)
            writer->execute(
                "INSERT INTO servers (id, name, host, port, username, auth_type) VALUES (?, ?, 'h', 22, 'u', "
                "'password')",
                "s" + std::to_string(i), "Server " + std::to_string(i));
    }

    // Opens a separate pool on the given file and counts its servers rows.
    int servers_in(const fs::path& file) {
        auto pool = db::Pool::open(file);
        return pool->query_scalar<int>("SELECT COUNT(*) FROM servers");
    }

    test::CommandHarness h;
    std::shared_ptr<db::Pool> legacy;
};

TEST_F(LegacyDatabaseTest, TakenOverWholeIncludingItsWriteAheadLog) {
    // The rows really are only in the log: the main file alone has none of them.
    fs::copy_file(h.data_dir() / "tovrin.db", h.temp() / "main-only.db");
    EXPECT_EQ(servers_in(h.temp() / "main-only.db"), 0);

    // No password is given, so the legacy master password is kept and the legacy file ends up
    // renamed to tovrin.db.bak.
    Json meta = h.ok("create_profile", create_args("Taken over", std::nullopt, true));
    const fs::path db_path = meta["dbPath"].get<std::string>();
    EXPECT_EQ(h.ok("check_legacy_db_exists"), Json(false));
    EXPECT_TRUE(fs::exists(h.data_dir() / "tovrin.db.bak"));
    // All twenty rows arrived, so the log's contents came along with the main file.
    EXPECT_EQ(servers_in(db_path), 20);
    auto data = h.state->active_profile->get();
    // Existing rows get "ssh" in the column added by the later migrations, and _migrations has one
    // count per profile migration.
    EXPECT_EQ(data->database->pool->query_scalar<std::string>("SELECT protocol FROM servers LIMIT 1"), "ssh");
    EXPECT_EQ(data->database->pool->query_scalar<std::size_t>("SELECT COUNT(*) FROM _migrations"),
              db::profile_migrations().size());
    // It keeps the legacy master password.
    EXPECT_EQ(h.ok("authenticate", {{"password", kPassword}}), Json(false));
    EXPECT_EQ(h.ok("authenticate", {{"password", "Legacy0ne"}}), Json(true));
}

TEST_F(LegacyDatabaseTest, ANewPasswordForALegacyDatabaseThatHasOneIsRefusedAndLeavesItInPlace) {
    // A password for a legacy database that already has one is refused, and nothing moves: no
    // profile, no .bak, and no .db besides the legacy one.
    EXPECT_EQ(h.fails("create_profile", create_args("Twice", kPassword, true)),
              "Authentication error: Master password already exists");
    EXPECT_EQ(h.ok("get_profiles"), Json::array());
    EXPECT_EQ(h.ok("check_legacy_db_exists"), Json(true));
    EXPECT_FALSE(fs::exists(h.data_dir() / "tovrin.db.bak"));
    for (const auto& f : files_in(h.data_dir())) EXPECT_FALSE(f.ends_with(".db") && f != "tovrin.db") << f;
}

TEST_F(LegacyDatabaseTest, ACopyThatCannotBeMovedAsideIsUndone) {
    // A non-empty directory under the .bak name makes moving the legacy file aside fail.
    fs::create_directories(h.data_dir() / "tovrin.db.bak" / "occupied");
    // After the failure no profile is registered and the legacy file still has all twenty rows.
    std::string error = h.fails("create_profile", create_args("Blocked", std::nullopt, true));
    EXPECT_EQ(error, "IO error: Failed to move tovrin.db aside: Is a directory (os error 21)");
    EXPECT_EQ(h.ok("get_profiles"), Json::array());
    EXPECT_EQ(servers_in(h.data_dir() / "tovrin.db"), 20);
}

TEST(ProfileCommands, LoadAndDeleteLookBeforeTheyAct) {
    test::CommandHarness h;
    std::string a = h.ok("create_profile", create_args("A"))["id"];
    std::string b = h.ok("create_profile", create_args("B"))["id"];
    ASSERT_EQ(h.ok("authenticate", {{"password", kPassword}}), Json(true));
    // Kept to show that failed load or delete calls leave the registry unchanged, byte for byte.
    const std::string before = test::read_file(h.data_dir() / "profiles.json");

    EXPECT_EQ(h.fails("load_profile", {{"id", "missing"}}), "Authentication error: Profile not found");
    EXPECT_EQ(h.fails("delete_profile", {{"id", "missing"}}), "Authentication error: Profile not found");
    EXPECT_EQ(test::read_file(h.data_dir() / "profiles.json"), before);
    EXPECT_EQ(locked_state(h), "unlocked");  // still logged in to B

    EXPECT_EQ(h.ok("load_profile", {{"id", a}}), Json(nullptr));
    // After loading, a is the first entry get_profiles returns.
    EXPECT_EQ(h.ok("get_profiles")[0]["id"], a);

    // Only this system's own files of the profile go, whatever the registry names as its database.
    std::ofstream(h.temp() / "elsewhere.db") << "not ours";
    // The registry is changed behind the commands' back so b's db_path names a file outside the
    // data directory; delete still removes only <id>.db, -wal and -shm in the data directory and
    // leaves that file alone.
    h.state->profile_registry->modify(
        [&](RegistryData& d) { d.profiles[b].db_path = (h.temp() / "elsewhere.db").string(); });
    std::ofstream(h.data_dir() / (b + ".db-wal")) << "x";
    std::ofstream(h.data_dir() / (b + ".db-shm")) << "x";
    EXPECT_EQ(h.ok("delete_profile", {{"id", b}}), Json(nullptr));
    EXPECT_TRUE(fs::exists(h.temp() / "elsewhere.db"));
    EXPECT_FALSE(fs::exists(h.data_dir() / (b + ".db")));
    EXPECT_FALSE(fs::exists(h.data_dir() / (b + ".db-wal")));
    EXPECT_FALSE(fs::exists(h.data_dir() / (b + ".db-shm")));

    // A database file removed by hand is no obstacle.
    fs::remove(h.data_dir() / (a + ".db"));
    EXPECT_EQ(h.ok("delete_profile", {{"id", a}}), Json(nullptr));
    EXPECT_EQ(h.ok("get_profiles"), Json::array());
}

TEST(ProfileCommands, DeleteReportsAFileItCannotRemove) {
    test::CommandHarness h;
    std::string id = h.ok("create_profile", create_args("A"))["id"];
    // Logging out first means no open profile holds the database when delete runs.
    h.ok("logout");
    fs::remove(h.data_dir() / (id + ".db"));
    fs::create_directories(h.data_dir() / (id + ".db") / "occupied");
    // The directory in place of the database file makes delete report an error, yet the profile is
    // already gone from get_profiles.
    EXPECT_EQ(h.fails("delete_profile", {{"id", id}}),
              "Database error: error communicating with database: Is a directory (os error 21)");
    EXPECT_EQ(h.ok("get_profiles"), Json::array());
}

TEST(ProfileCommands, SwitchingProfilesWipesTheKey) {
    test::CommandHarness h;
    std::string a = h.ok("create_profile", create_args("A"))["id"];
    ASSERT_EQ(h.ok("authenticate", {{"password", kPassword}}), Json(true));
    auto old = h.state->active_profile->get();
    // Reloading even the same profile builds new objects and wipes the old service's key; the new
    // one has no key until authenticate, so encrypt fails.
    h.ok("load_profile", {{"id", a}});  // the same profile again: fresh objects, empty key
    EXPECT_FALSE(old->crypto_service->has_session_key());
    auto fresh = h.state->active_profile->get();
    EXPECT_NE(fresh, old);
    EXPECT_EQ(test::error_text([&] { crypto::encrypt(*fresh->crypto_service, "x"); }),
              "Encryption error: No session key set");
}

TEST(ProfileCommands, CreateRacingLoadGivesEachPasswordToItsOwnProfile) {
    test::CommandHarness h;
    std::string first = h.ok("create_profile", create_args("First", "F1rstPass"))["id"];
    // Four rounds race a create against loading the first profile; each new database must hold
    // exactly one user whose hash matches kPassword, and the first profile must keep only its own
    // F1rstPass user.
    for (int round = 0; round < 4; ++round) {
        auto created = std::async(std::launch::async, [&] { return h.call("create_profile", create_args("New")); });
        auto loaded = std::async(std::launch::async, [&] { return h.call("load_profile", {{"id", first}}); });
        test::Answer c = created.get();
        ASSERT_TRUE(c.ok) << c.error();
        ASSERT_TRUE(loaded.get().ok);
        // The new database is found through the dbPath in the create answer.
        auto pool = db::Pool::open(c.value["dbPath"].get<std::string>());
        EXPECT_EQ(pool->query_scalar<int>("SELECT COUNT(*) FROM users"), 1);
        EXPECT_NO_THROW(verify_password_hash(AuthService(pool), kPassword));
    }
    auto pool = db::Pool::open(h.data_dir() / (first + ".db"));
    EXPECT_EQ(pool->query_scalar<int>("SELECT COUNT(*) FROM users"), 1);
    EXPECT_NO_THROW(verify_password_hash(AuthService(pool), "F1rstPass"));
}

TEST(ProfileCommands, ResetDatabaseRemovesOnlyTheLegacyFiles) {
    test::CommandHarness h;
    // Resetting with no legacy files at all still succeeds.
    EXPECT_EQ(h.ok("reset_database"), Json(nullptr));
    std::ofstream(h.data_dir() / "tovrin.db-wal") << "x";
    std::ofstream(h.data_dir() / "tovrin.db.bak") << "keep";
    // A -wal alone does not count as a legacy database.
    EXPECT_EQ(h.ok("check_legacy_db_exists"), Json(false));
    EXPECT_EQ(h.ok("reset_database"), Json(nullptr));
    // reset_database removes the legacy main file, -wal and -shm, but never tovrin.db.bak.
    EXPECT_EQ(files_in(h.data_dir()), std::vector<std::string>{"tovrin.db.bak"});

    std::ofstream(h.data_dir() / "tovrin.db") << "x";
    std::ofstream(h.data_dir() / "tovrin.db-shm") << "x";
    EXPECT_EQ(h.ok("check_legacy_db_exists"), Json(true));
    EXPECT_EQ(h.ok("reset_database"), Json(nullptr));
    EXPECT_EQ(files_in(h.data_dir()), std::vector<std::string>{"tovrin.db.bak"});

    fs::create_directories(h.data_dir() / "tovrin.db" / "occupied");
    // The failure message tells the user which path to delete by hand.
    EXPECT_EQ(h.fails("reset_database"),
              "Failed to delete database: Is a directory (os error 21). Please manually delete: " +
                  (h.data_dir() / "tovrin.db").string());
}

TEST(ActiveProfile, ActivationFailuresLeaveTheHolderAsItWas) {
    test::CommandHarness h;
    h.ok("create_profile", create_args("A"));
    auto before = h.state->active_profile->get();
    std::ofstream(h.temp() / "not-a-dir") << "x";
    // An editor root that is a plain file makes activate fail, and the holder still returns the
    // same object as before.
    EXPECT_EQ(test::error_text(
                  [&] { h.state->active_profile->activate((h.temp() / "b.db").string(), h.temp() / "not-a-dir"); }),
              "Authentication error: IO error: Not a directory (os error 20)");
    EXPECT_EQ(h.state->active_profile->get(), before);

    // An existing entry named "external_editor_temp" is taken as it is, even a plain file.
    std::ofstream(h.temp() / "external_editor_temp") << "x";
    // activate returns the new data and installs it as the current profile, with the editor temp
    // dir placed under the given root.
    auto data = h.state->active_profile->activate((h.temp() / "c.db").string(), h.temp().path());
    EXPECT_EQ(services_of(*data).external_editor->temp_dir, h.temp() / "external_editor_temp");
    EXPECT_EQ(h.state->active_profile->get(), data);
}

}  // namespace
}  // namespace k5
