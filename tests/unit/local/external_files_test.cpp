// Remote files edited in a (stub) desktop editor: opened over the real sshd, saves noticed by real inotify,
// carried back over SFTP, all through the real dispatcher.
#include "local/external_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "commands/profile_services.hpp"
#include "local/external_editor.hpp"
#include "local/file_watcher.hpp"
#include "profile/active_profile.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/sshd_server.hpp"
#include "support/watch_passes.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using test::SshdServer;

const char* kProfilePassword = "Editor-Pass-7";

class ExternalFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        server = std::make_unique<SshdServer>();
        h = std::make_unique<test::CommandHarness>();
        h->state->file_watcher->set_hooks(passes.hooks());
        server->trust_in(h->data_dir() / "known_hosts");
        h->ok("create_profile", {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}});
        ASSERT_EQ(h->ok("authenticate", {{"password", kProfilePassword}}), Json(true));
        Json input = {{"name", "loopback"},
                      {"host", "127.0.0.1"},
                      {"port", server->port()},
                      {"username", SshdServer::kUser},
                      {"authType", "password"},
                      {"protocol", "ssh"},
                      {"password", SshdServer::kPassword}};
        std::string server_id = h->ok("create_server", {{"server", input}})["id"].get<std::string>();
        session = h->ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
        ssh_manager = services_of(*h->state->active_profile->get()).ssh_manager;

        // The remote side: a folder of the test user's, reached directly since the server is this machine.
        const auto user = SshdServer::test_user();
        remote_dir = user.home / ("k5-editor-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(remote_dir);
        ::chown(remote_dir.c_str(), user.uid, user.gid);
        uid = user.uid;
        gid = user.gid;

        // The stub editor records its arguments, waits a moment and then saves once, as a user would.
        stub = tools.path() / "stub editor";
        test::write_file(stub,
                         "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$K5_STUB_ARGS\"\n"
                         "sleep 0.3\nprintf 'saved by the editor\\n' >> \"$1\"\n");
        ::chmod(stub.c_str(), 0755);
    }

    void TearDown() override {
        if (!h) return;
        // Logging out ends the watches; the profile's sessions end once no callback or task holds them, and
        // must end while the harness's event sink is still there.
        if (h->state->active_profile->try_get()) h->ok("logout");
        EXPECT_TRUE(test::eventually([&] { return ssh_manager.expired(); }, std::chrono::seconds(10)));
        h.reset();
        std::error_code ec;
        fs::remove_all(remote_dir, ec);
    }

    fs::path remote_file(const std::string& name, const std::string& content) {
        fs::path p = remote_dir / name;
        test::write_file(p, content);
        ::chown(p.c_str(), uid, gid);
        return p;
    }

    void set_preferences(bool auto_sync, bool enabled = true, const std::string& type = "custom") {
        Json prefs = {{"enabled", enabled},
                      {"editorType", type},
                      {"customCommand", "'" + stub.string() + "' {file}"},
                      {"autoSync", auto_sync},
                      {"cleanupOnClose", true}};
        h->ok("save_editor_preferences", {{"preferences", prefs}});
    }

    std::string open(const fs::path& remote) {
        return h
            ->ok("open_in_external_editor",
                 {{"sessionId", session}, {"remotePath", remote.string()}, {"workspaceId", "ws-1"}})
            .get<std::string>();
    }

    Json record(const std::string& id) { return h->ok("get_external_file", {{"fileId", id}}); }

    // The names of the external-file events sent for this file so far, in order.
    std::vector<std::string> events_of(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& [name, payload] : h->sink.events())
            if (name.rfind("external-file-", 0) == 0 && payload.value("file_id", "") == id) out.push_back(name);
        return out;
    }
    // How many external-file events were sent at all (the session's own output events come and go meanwhile).
    std::size_t external_file_events() {
        std::size_t n = 0;
        for (const auto& [name, payload] : h->sink.events()) n += name.rfind("external-file-", 0) == 0;
        return n;
    }
    bool events_become(const std::string& id, std::vector<std::string> expected) {
        return test::eventually([&] { return events_of(id) == expected; }, std::chrono::seconds(15));
    }

    // Every change the watcher saw in the folder of `temp` has been called back (a save's upload and its
    // events then run on the runtime).
    void changes_settled(const std::string& temp) { ASSERT_TRUE(passes.settle(fs::path(temp).parent_path())); }

    test::WatchPasses passes;  // outlives the harness's watcher
    std::unique_ptr<SshdServer> server;
    std::unique_ptr<test::CommandHarness> h;
    std::string session;
    std::weak_ptr<SSHManager> ssh_manager;
    fs::path remote_dir;
    uid_t uid = 0;
    gid_t gid = 0;
    test::TempDir tools;
    fs::path stub;
    test::ScopedEnv stub_args{"K5_STUB_ARGS", (tools.path() / "args").string()};
    static inline int counter = 0;
};

TEST_F(ExternalFilesTest, AutoSyncCarriesEverySaveBack) {
    set_preferences(true);
    fs::path remote = remote_file("it's a \"file\".conf", "original\n");
    std::string id = open(remote);
    Json rec = record(id);
    std::string temp = rec["localTempPath"].get<std::string>();
    // The whole path as one argument.
    EXPECT_TRUE(test::eventually([&] { return test::read_file(tools.path() / "args") == temp + "|"; }))
        << test::read_file(tools.path() / "args");

    ASSERT_TRUE(events_become(id, {"external-file-opened", "external-file-changed", "external-file-synced"}));
    EXPECT_EQ(test::read_file(remote), "original\nsaved by the editor\n");
    EXPECT_EQ(record(id)["isSynced"], true);

    // An editor that saves by renaming a new file over the copy, twice: both saves arrive.
    for (const char* text : {"rename save one\n", "rename save two\n"}) {
        auto before = events_of(id).size();
        test::write_file(temp + ".new", text);
        fs::rename(temp + ".new", temp);
        ASSERT_TRUE(test::eventually([&] { return events_of(id).size() == before + 2; }, std::chrono::seconds(15)));
        EXPECT_EQ(test::read_file(remote), text);
    }
    // A save within the same second as the last one, of the same size: still a save.
    struct stat was {};
    ASSERT_EQ(::stat(temp.c_str(), &was), 0);
    auto before_same_second = events_of(id).size();
    test::write_file(temp, "rename save six\n");
    timespec times[2] = {was.st_atim, {was.st_mtim.tv_sec, was.st_mtim.tv_nsec == 0 ? 1 : was.st_mtim.tv_nsec - 1}};
    ASSERT_EQ(::utimensat(AT_FDCWD, temp.c_str(), times, 0), 0);
    ASSERT_TRUE(test::eventually(
        [&] {
            auto events = events_of(id);
            return events.size() >= before_same_second + 2 && events.back() == "external-file-synced";
        },
        std::chrono::seconds(15)));
    EXPECT_EQ(test::read_file(remote), "rename save six\n");
    changes_settled(temp);  // whatever else that save stirred

    // A change of permissions alone is no save: it is called back, and nothing is sent or uploaded.
    auto before = events_of(id).size();
    auto calls = passes.calls(id);
    ::chmod(temp.c_str(), 0600);
    changes_settled(temp);
    EXPECT_EQ(passes.calls(id), calls + 1);
    EXPECT_EQ(events_of(id).size(), before);

    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(h->ok("close_external_file", {{"fileId", id}, {"cleanup", true}}), Json(nullptr));
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(ExternalFilesTest, WithoutAutoSyncASaveWaitsForTheUser) {
    set_preferences(false);
    fs::path remote = remote_file("notes.txt", "original\n");
    std::string id = open(remote);
    ASSERT_TRUE(events_become(id, {"external-file-opened", "external-file-changed"}));
    changes_settled(record(id)["localTempPath"].get<std::string>());
    EXPECT_EQ(events_of(id).size(), 2u);
    EXPECT_EQ(record(id)["isSynced"], false);
    EXPECT_EQ(h->ok("get_unsaved_external_files")[0]["id"], id);
    EXPECT_EQ(test::read_file(remote), "original\n");

    EXPECT_EQ(h->ok("sync_external_file", {{"fileId", id}}), Json(nullptr));
    EXPECT_EQ(test::read_file(remote), "original\nsaved by the editor\n");
    EXPECT_EQ(events_of(id).back(), "external-file-synced");
    EXPECT_EQ(record(id)["isSynced"], true);

    std::string temp = record(id)["localTempPath"].get<std::string>();
    EXPECT_EQ(h->ok("close_external_file", {{"fileId", id}, {"cleanup", false}}), Json(nullptr));
    EXPECT_TRUE(fs::exists(temp));  // kept on disk
    EXPECT_EQ(record(id), Json(nullptr));
    EXPECT_FALSE(h->state->file_watcher->is_watching(id));
    // The watch's thread was joined at the close: no pass of it takes the write in.
    auto passes_before = passes.of(id);
    auto before = events_of(id).size();
    test::write_file(temp, "after close\n");
    EXPECT_EQ(passes.of(id), passes_before);
    EXPECT_EQ(events_of(id).size(), before);
}

TEST_F(ExternalFilesTest, SavesDuringAnUploadMakeOneMoreUploadAfterIt) {
    set_preferences(true);
    fs::path remote = remote_file("busy.txt", "v0\n");
    std::string id = open(remote);
    ASSERT_TRUE(events_become(id, {"external-file-opened", "external-file-changed", "external-file-synced"}));
    std::string temp = record(id)["localTempPath"].get<std::string>();

    // An upload in progress holds the file's gate; two saves come meanwhile.
    auto gate = services_of(*h->state->active_profile->get()).external_editor->upload_gate(id);
    std::unique_lock upload(gate->upload);
    test::write_file(temp, "v1\n");
    ASSERT_TRUE(test::eventually([&] { return events_of(id).size() == 4; }, std::chrono::seconds(15)));
    test::write_file(temp, "v2, the last\n");
    ASSERT_TRUE(test::eventually([&] { return events_of(id).size() == 5; }, std::chrono::seconds(15)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(test::read_file(remote), "v0\nsaved by the editor\n");  // nothing uploaded past the gate
    EXPECT_EQ(record(id)["isSynced"], false);
    upload.unlock();

    // One upload waited for the gate and then went once more for the save that came meanwhile.
    ASSERT_TRUE(events_become(
        id, {"external-file-opened", "external-file-changed", "external-file-synced", "external-file-changed",
             "external-file-changed", "external-file-synced", "external-file-synced"}));
    changes_settled(temp);
    EXPECT_EQ(events_of(id).size(), 7u);
    EXPECT_EQ(test::read_file(remote), "v2, the last\n");
    EXPECT_EQ(record(id)["isSynced"], true);
}

TEST_F(ExternalFilesTest, AClosedSessionFailsTheUploadAndSaysSo) {
    set_preferences(true);
    fs::path remote = remote_file("d.txt", "d\n");
    std::string id = open(remote);
    ASSERT_TRUE(events_become(id, {"external-file-opened", "external-file-changed", "external-file-synced"}));
    std::string temp = record(id)["localTempPath"].get<std::string>();

    h->ok("ssh_disconnect", {{"sessionId", session}});
    test::write_file(temp, "after the session ended\n");
    ASSERT_TRUE(events_become(
        id, {"external-file-opened", "external-file-changed", "external-file-synced", "external-file-changed"}));
    changes_settled(temp);
    EXPECT_EQ(events_of(id).size(), 4u);

    std::string error = "Not found: SSH session not found: " + session;
    EXPECT_EQ(h->fails("sync_external_file", {{"fileId", id}}), error);
    auto events = h->sink.events();
    EXPECT_EQ(events.back().first, "external-file-sync-error");
    EXPECT_EQ(events.back().second, (Json{{"file_id", id}, {"error", error}}));
    EXPECT_EQ(record(id)["isSynced"], false);
    EXPECT_EQ(test::read_file(remote), "d\nsaved by the editor\n");
}

TEST_F(ExternalFilesTest, UnknownIdsAndSessions) {
    set_preferences(true);
    auto events_before = external_file_events();
    EXPECT_EQ(h->fails("sync_external_file", {{"fileId", "nope"}}), "File not found");
    EXPECT_EQ(h->fails("close_external_file", {{"fileId", "nope"}, {"cleanup", true}}), "File not found");
    EXPECT_EQ(external_file_events(), events_before);

    fs::path remote = remote_file("a.txt", "x");
    EXPECT_EQ(h->fails("open_in_external_editor",
                       {{"sessionId", "no-such-session"}, {"remotePath", remote.string()}, {"workspaceId", "w"}}),
              "Not found: SSH session not found: no-such-session");
    auto temp_dir = services_of(*h->state->active_profile->get()).external_editor->temp_dir;
    EXPECT_TRUE(!fs::exists(temp_dir) || fs::is_empty(temp_dir));

    // A remote file that is not there: the download's error, and no copy left behind.
    std::string error =
        h->fails("open_in_external_editor",
                 {{"sessionId", session}, {"remotePath", (remote_dir / "missing").string()}, {"workspaceId", "w"}});
    EXPECT_EQ(error.rfind("SSH error: Failed to open remote file: ", 0), 0u) << error;
    EXPECT_TRUE(fs::is_empty(temp_dir));
    EXPECT_EQ(h->ok("list_external_files", {{"workspaceId", "w"}}), Json::array());
}

TEST_F(ExternalFilesTest, EditorPreferencesDecideWhatStarts) {
    fs::path remote = remote_file("b.txt", "b\n");
    set_preferences(true, /*enabled=*/false);
    std::string id = open(remote);
    EXPECT_EQ(events_of(id), std::vector<std::string>{"external-file-opened"});
    EXPECT_FALSE(h->state->file_watcher->is_watching(id));
    EXPECT_FALSE(fs::exists(tools.path() / "args"));  // no editor started
    EXPECT_EQ(test::read_file(record(id)["localTempPath"].get<std::string>()), "b\n");

    set_preferences(true, true, "emacs");
    EXPECT_EQ(h->fails("open_in_external_editor",
                       {{"sessionId", session}, {"remotePath", remote.string()}, {"workspaceId", "w2"}}),
              "EDITOR_NOT_FOUND:emacs");
    EXPECT_EQ(h->ok("list_external_files", {{"workspaceId", "w2"}}), Json::array());
    EXPECT_EQ(
        std::distance(fs::directory_iterator(services_of(*h->state->active_profile->get()).external_editor->temp_dir),
                      fs::directory_iterator()),
        1);  // only the first file's copy

    // Two opens of the same remote file through one session: two records, two copies.
    set_preferences(false, false);
    std::string again = open(remote);
    EXPECT_NE(record(again)["localTempPath"], record(id)["localTempPath"]);
}

TEST_F(ExternalFilesTest, LoggingOutStopsTheWatches) {
    set_preferences(false);
    fs::path remote = remote_file("c.txt", "c\n");
    std::string id = open(remote);
    ASSERT_TRUE(events_become(id, {"external-file-opened", "external-file-changed"}));
    std::string temp = h->state->file_watcher->is_watching(id) ? record(id)["localTempPath"].get<std::string>() : "";
    ASSERT_FALSE(temp.empty());

    h->ok("logout");
    EXPECT_FALSE(h->state->file_watcher->is_watching(id));
    auto passes_before = passes.of(id);
    test::write_file(temp, "edited after logout\n");
    EXPECT_EQ(passes.of(id), passes_before);
    EXPECT_EQ(events_of(id).size(), 2u);
    EXPECT_EQ(test::read_file(remote), "c\n");
}

}  // namespace
}  // namespace k5
