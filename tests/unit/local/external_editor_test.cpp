// External-editor records, preferences, temporary paths and clean-ups, on a real profile database.
#include "local/external_editor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "commands/profile_services.hpp"
#include "local/external_files.hpp"
#include "local/file_watcher.hpp"
#include "profile/active_profile.hpp"
#include "profile/profile_database.hpp"
#include "support/command_harness.hpp"
#include "support/error_text.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// The password that creates and then unlocks the profile in every fixture here.
const char* kProfilePassword = "Editor-Pass-7";
// A fixed session id; claim_temp_file puts it first in each temporary file name, as the expected
// paths below show.
const std::string kSession = "0b6a4f2e-3c1d-4e5f-8a9b-0c1d2e3f4a5b";

// The last path component follows the prefix and "_"; "/", "", "." and "/srv/a/.." all give
// "untitled"; a trailing "/" or "/." uses the component before it; letters, digits, '.' and '-'
// stay, and each other character in the cases becomes "_", so "$(" becomes "__".
TEST(ExternalEditor, TempFileNames) {
    struct Case {
        const char* remote;
        const char* name;
    } cases[] = {
        {"/var/log/app.log", "S_app.log"},
        {"/", "S_untitled"},
        {"", "S_untitled"},
        {".", "S_untitled"},
        {"/etc/nginx/", "S_nginx"},
        {"/srv/a/..", "S_untitled"},
        {"/srv/a/.", "S_a"},
        {"relative/x.conf", "S_x.conf"},
        {"/srv/bad\xff.txt", "S_bad_.txt"},
        {"/srv/$(touch x)';`id`\n.tar.gz", "S___touch_x____id__.tar.gz"},
        {"/srv/\xe6\x97\xa5\xe6\x9c\xac.md", "S___.md"},
        {"/srv/-rf .Makefile", "S_-rf_.Makefile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(temp_file_name("S", c.remote), c.name);
    }
    // A counter, when given, goes between the prefix and the name; claim_temp_file uses this form
    // for a second or later copy.
    EXPECT_EQ(temp_file_name("S", "/var/log/app.log", 3), "S_3_app.log");
    // A 300-character stem is cut to 96 characters while the ".yaml" extension is kept whole.
    EXPECT_EQ(temp_file_name("S", "/srv/" + std::string(300, 'a') + ".yaml"), "S_" + std::string(96, 'a') + ".yaml");
}

// A profile opened and unlocked through the commands, as the page does it.
class ExternalEditorCommands : public ::testing::Test {
protected:
    // Creates and then authenticates a profile through the commands, so every test starts with an
    // unlocked active profile; the ASSERT ends the test at once if unlocking fails.
    void SetUp() override {
        h.ok("create_profile", {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}});
        ASSERT_EQ(h.ok("authenticate", {{"password", kProfilePassword}}), Json(true));
    }
    // Valid only after SetUp has unlocked the profile, since it dereferences the active profile's
    // services.
    ExternalEditor& editor() { return *services_of(*h.state->active_profile->get()).external_editor; }

    // A record as opening makes it, with its temporary file.
    ExternalEditorFile add_record(const std::string& id, std::int64_t last_modified, bool synced = true,
                                  const std::string& workspace = "ws",
                                  const std::string& created = "2026-01-01T00:00:00+00:00") {
        // The temporary file is claimed first, so the record's local path really exists on disk,
        // which the clean-up tests check.
        std::string path = editor().claim_temp_file(kSession, "/srv/" + id);
        ExternalEditorFile f{id, kSession, "/srv/" + id, path, last_modified, synced, workspace, created};
        editor().insert_external_file_record(f);
        return f;
    }
    // Ids of every record, whatever their workspace.
    std::set<std::string> record_ids() {
        std::set<std::string> out;
        for (const auto& f : editor().list_all()) out.insert(f.id);
        return out;
    }

    test::CommandHarness h;
};

// The first read shows the defaults while nothing is saved; a save drops unknown keys, and a
// missing customCommand reads back as null.
TEST_F(ExternalEditorCommands, PreferencesRoundTrip) {
    EXPECT_EQ(h.ok("get_editor_preferences").dump(),
              R"({"enabled":true,"editorType":"vscode","customCommand":null,"autoSync":false,"cleanupOnClose":true})");
    Json prefs = {{"enabled", false}, {"editorType", "custom"},  {"customCommand", "ed {file}"},
                  {"autoSync", true}, {"cleanupOnClose", false}, {"unknownKey", 1}};
    EXPECT_EQ(h.ok("save_editor_preferences", {{"preferences", prefs}}), Json(nullptr));
    prefs.erase("unknownKey");
    EXPECT_EQ(h.ok("get_editor_preferences"), prefs);

    prefs.erase("customCommand");  // absent means none
    h.ok("save_editor_preferences", {{"preferences", prefs}});
    EXPECT_EQ(h.ok("get_editor_preferences")["customCommand"], Json(nullptr));

    // Row 1 gone: the defaults, and the next save makes it again.
    h.state->active_profile->get()->database->pool->execute("DELETE FROM editor_preferences");
    EXPECT_EQ(h.ok("get_editor_preferences")["editorType"], Json("vscode"));
    h.ok("save_editor_preferences", {{"preferences", prefs}});
    EXPECT_EQ(h.ok("get_editor_preferences")["editorType"], Json("custom"));

    prefs.erase("autoSync");
    // Removing autoSync makes the save fail, so the fields other than customCommand are required.
    EXPECT_EQ(h.fails("save_editor_preferences", {{"preferences", prefs}}),
              "invalid args `preferences` for command `save_editor_preferences`: missing field `autoSync`");
    EXPECT_EQ(h.fails("save_editor_preferences", {{"preferences", "x"}}),
              "invalid args `preferences` for command `save_editor_preferences`: invalid type: string \"x\", "
              "expected struct EditorPreferences");
}

// Two records are in "ws" and one in "elsewhere", with later createdAt values for later rows;
// listing is by workspace, newest first, while the unsaved list spans all workspaces and takes
// only records with isSynced false.
TEST_F(ExternalEditorCommands, RecordsAreListedNewestFirst) {
    add_record("old", 10, true, "ws", "2026-01-01T00:00:00+00:00");
    add_record("new", 20, false, "ws", "2026-01-02T00:00:00.5+00:00");
    add_record("other", 30, false, "elsewhere", "2026-01-03T00:00:00+00:00");

    Json listed = h.ok("list_external_files", {{"workspaceId", "ws"}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], "new");
    EXPECT_EQ(listed[1]["id"], "old");
    std::vector<std::string> keys;
    for (const auto& [k, v] : listed[0].items()) keys.push_back(k);
    // Each record is returned with exactly these camelCase keys, in this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "sessionId", "remotePath", "localTempPath", "lastModified",
                                              "isSynced", "workspaceId", "createdAt"}));
    // An unknown workspace gives an empty array, not an error, and an unknown id below gives null.
    EXPECT_EQ(h.ok("list_external_files", {{"workspaceId", "none"}}), Json::array());

    Json unsaved = h.ok("get_unsaved_external_files");
    ASSERT_EQ(unsaved.size(), 2u);
    EXPECT_EQ(unsaved[0]["id"], "other");
    EXPECT_EQ(unsaved[1]["id"], "new");

    EXPECT_EQ(h.ok("get_external_file", {{"fileId", "old"}})["lastModified"], 10);
    EXPECT_EQ(h.ok("get_external_file", {{"fileId", "missing"}}), Json(nullptr));
}

TEST_F(ExternalEditorCommands, TemporaryCopiesArePrivateAndNeverShared) {
    std::string first = editor().claim_temp_file(kSession, "/var/log/app.log");
    // The first claim is temp_dir / "<session>_app.log".
    EXPECT_EQ(first, (editor().temp_dir / (kSession + "_app.log")).string());
    // The same name again, while the first copy exists: a path of its own.
    std::string second = editor().claim_temp_file(kSession, "/srv/other/app.log");
    EXPECT_EQ(second, (editor().temp_dir / (kSession + "_2_app.log")).string());
    // A record whose copy was removed by hand still holds its path.
    editor().insert_external_file_record({"rec", kSession, "/x/app.log", second, 0, true, "ws", "t"});
    fs::remove(second);
    // The "_2" name is skipped even though its file is gone, because a record still names that
    // path; a claim checks the records as well as the disk.
    std::string third = editor().claim_temp_file(kSession, "/x/app.log");
    EXPECT_EQ(third, (editor().temp_dir / (kSession + "_3_app.log")).string());

    struct stat st {};
    ASSERT_EQ(::stat(editor().temp_dir.c_str(), &st), 0);
    // The folder is 0700 and each copy 0600, so only the owner can read them.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Eight threads claim the same remote name at once, and all eight paths must differ, so no two
// claims may settle on one name.
TEST_F(ExternalEditorCommands, ConcurrentClaimsOfOneNameAllDiffer) {
    std::vector<std::thread> threads;
    std::mutex mu;
    std::set<std::string> paths;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            std::string p = editor().claim_temp_file(kSession, "/etc/hosts");
            std::lock_guard lock(mu);
            paths.insert(p);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(paths.size(), 8u);
}

TEST_F(ExternalEditorCommands, OldCopiesGoAtTheOneDayLimit) {
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The cutoff is one day, 86400 seconds, before now.
    std::int64_t limit = now - 86400;
    auto kept = add_record("at-limit", limit + 5);  // a few seconds of slack for the command's own clock
    auto older = add_record("older", limit - 1);
    add_record("unknown-time", 0);
    auto unsynced = add_record("unsynced", 0, false);
    auto watched = add_record("watched", 0);
    FileWatcher& watcher = *h.state->file_watcher;
    watcher.watch_file("watched", watched.local_temp_path, [](const std::string&) {});

    // Two go: "older" and "unknown-time", whose 0 counts as past the limit; unsynced records and
    // files that are still watched stay, whatever their time.
    EXPECT_EQ(h.ok("cleanup_old_temp_files"), Json(2));
    EXPECT_EQ(record_ids(), (std::set<std::string>{"at-limit", "unsynced", "watched"}));
    EXPECT_FALSE(fs::exists(older.local_temp_path));
    EXPECT_TRUE(fs::exists(kept.local_temp_path));
    EXPECT_TRUE(fs::exists(unsynced.local_temp_path));
    watcher.unwatch_file("watched");
}

// With cleanupOnClose false nothing is removed and 0 is returned; with it true, every synced
// record goes, "gone" included although its file is already missing, so the count is 2 and only
// the unsynced record is left.
TEST_F(ExternalEditorCommands, CleaningUpAllFollowsThePreference) {
    auto a = add_record("a", 100);
    auto gone = add_record("gone", 100);
    fs::remove(gone.local_temp_path);  // already removed by hand: the record goes silently
    add_record("unsynced", 100, false);

    Json prefs = h.ok("get_editor_preferences");
    prefs["cleanupOnClose"] = false;
    h.ok("save_editor_preferences", {{"preferences", prefs}});
    EXPECT_EQ(h.ok("cleanup_all_temp_files"), Json(0));
    EXPECT_EQ(record_ids().size(), 3u);

    prefs["cleanupOnClose"] = true;
    h.ok("save_editor_preferences", {{"preferences", prefs}});
    EXPECT_EQ(h.ok("cleanup_all_temp_files"), Json(2));
    EXPECT_EQ(record_ids(), (std::set<std::string>{"unsynced"}));
    EXPECT_FALSE(fs::exists(a.local_temp_path));
}

// First with no profile at all, then with one created but never authenticated, which leaves it
// locked; each record command must fail with the matching error.
TEST(ExternalEditorLocked, EveryRecordCommandNeedsTheUnlockedProfile) {
    test::CommandHarness h;
    const std::pair<const char*, Json> calls[] = {
        {"get_external_file", {{"fileId", "x"}}},
        {"list_external_files", {{"workspaceId", "x"}}},
        {"get_unsaved_external_files", Json::object()},
        {"get_editor_preferences", Json::object()},
        {"cleanup_old_temp_files", Json::object()},
        {"cleanup_all_temp_files", Json::object()},
        {"open_in_external_editor", {{"sessionId", "s"}, {"remotePath", "/x"}, {"workspaceId", "w"}}},
        {"sync_external_file", {{"fileId", "x"}}},
        {"close_external_file", {{"fileId", "x"}, {"cleanup", true}}},
    };
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(h.fails(name, args), "Authentication error: No active profile");
    }
    h.ok("create_profile", {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}});
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(h.fails(name, args), "Authentication error: Profile is locked");
    }
    // The editor check reads no profile data.
    EXPECT_EQ(h.ok("check_editor_installed", {{"editorType", "custom"}}), Json(true));
    // The same exact, case-sensitive type match as detect_editor.
    EXPECT_EQ(h.ok("check_editor_installed", {{"editorType", "Custom"}}), Json(false));
    // The editorType argument is required.
    EXPECT_EQ(h.fails("check_editor_installed"),
              "invalid args `editorType` for command `check_editor_installed`: command check_editor_installed missing "
              "required key editorType");
}

}  // namespace
}  // namespace k5
