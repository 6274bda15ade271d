// The SFTP commands through the real dispatcher, on a terminal session of a saved server.
#include <sys/stat.h>

#include <atomic>
#include <functional>

#include "unit/sftp/sftp_fixture.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::read_file;
using test::SshdServer;
using test::write_shared;

// The one password used both to create the profile and to unlock it in SetUp.
const char* kProfilePassword = "Passw0rdX";

// Each test gets its own sshd, profile, saved server and connected terminal session. Every step
// goes through commands sent to the harness h, whose sink records each emitted event.
class SftpCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips the test when no sshd can be run here.
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        ::chmod(tmp.path().c_str(), 0755);
        // The remote folder is opened to everyone, because sshd writes into it as the test user
        // while this process reads it directly.
        remote = tmp / "remote";
        std::filesystem::create_directories(remote);
        ::chmod(remote.c_str(), 0777);
        server = std::make_unique<SshdServer>();
        // The server's host key goes into the harness's known_hosts, so ssh_connect accepts it
        // without asking.
        server->trust_in(h.data_dir() / "known_hosts");
        // The order matters: the profile is created and then unlocked before the server is saved
        // and connected. ssh_connect answers with the session id as a plain string.
        profile = h.ok("create_profile",
                       {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}})["id"]
                      .get<std::string>();
        ASSERT_EQ(h.ok("authenticate", {{"password", kProfilePassword}}), Json(true));
        server_id = h.ok("create_server", {{"server", test::sshd_server_input(*server)}})["id"].get<std::string>();
        session = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    }

    // The payloads of the recorded events with this name, in the order they were emitted.
    std::vector<Json> events(const std::string& name) {
        std::vector<Json> out;
        for (const auto& [n, payload] : h.sink.events())
            if (n == name) out.push_back(payload);
        return out;
    }
    // sshd runs on this machine, so one absolute path names the file both over SFTP and on local
    // disk.
    std::string r(const std::string& name) const { return (remote / name).string(); }

    test::TempDir tmp;
    std::filesystem::path remote;
    std::unique_ptr<SshdServer> server;
    test::CommandHarness h;
    std::string profile, server_id, session;
};

TEST_F(SftpCommandsTest, ListMoveRenameAndDeleteWithEvents) {
    // 3,000,000 random bytes, so the upload is large enough to report progress before it ends.
    std::string data = test::random_bytes(3'000'000);
    std::string local = (tmp / "up.bin").string();
    test::write_file(local, data);

    EXPECT_EQ(h.ok("sftp_upload_file",
                   {{"sessionId", session}, {"localPath", local}, {"remotePath", r("a.bin")}, {"transferId", "up-1"}}),
              Json());
    EXPECT_EQ(read_file(remote / "a.bin"), data);
    auto progress = events("transfer-progress");
    ASSERT_FALSE(progress.empty());
    // The last progress report carries the whole size and progress 100, and the completion event
    // comes after it.
    EXPECT_EQ(progress.back()["bytes_transferred"], 3'000'000);
    EXPECT_EQ(progress.back()["total_bytes"], 3'000'000);
    EXPECT_EQ(progress.back()["progress"], 100);
    EXPECT_EQ(progress.back()["transfer_id"], "up-1");
    EXPECT_EQ(h.sink.events().back().first, "transfer-complete");
    EXPECT_EQ(h.sink.events().back().second, Json({{"transfer_id", "up-1"}, {"status", "completed"}}));

    h.ok("sftp_create_folder", {{"sessionId", session}, {"path", r("dir")}});
    // A second create of the same folder fails with the server's error in the command's error
    // text.
    EXPECT_EQ(h.fails("sftp_create_folder", {{"sessionId", session}, {"path", r("dir")}}),
              "SSH error: Directory already exists");
    h.ok("sftp_rename", {{"sessionId", session}, {"oldPath", r("a.bin")}, {"newPath", r("dir/b.bin")}});
    Json listing = h.ok("sftp_list_directory", {{"sessionId", session}, {"path", r("dir")}});
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["name"], "b.bin");
    EXPECT_EQ(listing[0]["path"], r("dir/b.bin"));
    EXPECT_EQ(listing[0]["size"], 3'000'000);
    // The listing entry's key order is part of the expected answer, so keys are gathered by
    // walking the object rather than looked up by name.
    std::vector<std::string> keys;
    for (auto it = listing[0].begin(); it != listing[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "size", "modified", "is_directory", "permissions"}));

    std::string back = (tmp / "back.bin").string();
    // Progress events are counted before the download, so the check below sees only the download's
    // own events.
    std::size_t before = events("transfer-progress").size();
    h.ok("sftp_download_file",
         {{"sessionId", session}, {"remotePath", r("dir/b.bin")}, {"localPath", back}, {"transferId", "down-1"}});
    EXPECT_EQ(read_file(back), data);
    EXPECT_GT(events("transfer-progress").size(), before);
    EXPECT_EQ(events("transfer-complete").back(), Json({{"transfer_id", "down-1"}, {"status", "completed"}}));

    // An empty file: no progress, only the completion.
    write_shared(remote / "empty", "");
    // An empty file reads no bytes, so the progress count must stay the same.
    before = events("transfer-progress").size();
    h.ok("sftp_download_file", {{"sessionId", session},
                                {"remotePath", r("empty")},
                                {"localPath", (tmp / "empty").string()},
                                {"transferId", "e"}});
    EXPECT_EQ(events("transfer-progress").size(), before);
    EXPECT_EQ(events("transfer-complete").back(), Json({{"transfer_id", "e"}, {"status", "completed"}}));

    // Non-ASCII text and a CRLF ending must come back byte for byte.
    h.ok("write_remote_file", {{"sessionId", session}, {"path", r("dir/t.txt")}, {"content", "héllo\r\n"}});
    EXPECT_EQ(h.ok("read_remote_file", {{"sessionId", session}, {"path", r("dir/t.txt")}}), "héllo\r\n");

    // dir now holds b.bin and t.txt. It is copied to tmp/copy, then uploaded again as dir2, and
    // the big file is checked there.
    h.ok("sftp_download_dir", {{"sessionId", session}, {"remoteDir", r("dir")}, {"localDir", (tmp / "copy").string()}});
    EXPECT_EQ(read_file(tmp / "copy" / "t.txt"), "héllo\r\n");
    h.ok("sftp_upload_dir", {{"sessionId", session}, {"localDir", (tmp / "copy").string()}, {"remoteDir", r("dir2")}});
    EXPECT_EQ(read_file(remote / "dir2" / "b.bin"), data);

    // A folder that still holds files cannot be deleted. Once both files are gone, the same call
    // succeeds.
    EXPECT_EQ(h.fails("sftp_delete", {{"sessionId", session}, {"path", r("dir")}, {"isDirectory", true}}),
              "SSH error: Failed to delete directory: Failure: Failure");
    h.ok("sftp_delete", {{"sessionId", session}, {"path", r("dir/b.bin")}, {"isDirectory", false}});
    h.ok("sftp_delete", {{"sessionId", session}, {"path", r("dir/t.txt")}, {"isDirectory", false}});
    h.ok("sftp_delete", {{"sessionId", session}, {"path", r("dir")}, {"isDirectory", true}});
    EXPECT_FALSE(std::filesystem::exists(remote / "dir"));
}

// Covers an unknown session, missing remote and local files, a wrongly typed argument and a
// missing one. Only the three transfer commands carry a transferId.
TEST_F(SftpCommandsTest, FailuresAnswerTextsAndEmitOnlyTheTransfersEnd) {
    struct Case {
        const char* command;
        Json args;
        std::string expected;
    } cases[] = {
        {"sftp_list_directory", {{"sessionId", "nope"}, {"path", "/"}}, "Not found: SSH session not found: nope"},
        {"sftp_download_file",
         {{"sessionId", session},
          {"remotePath", r("missing")},
          {"localPath", (tmp / "x").string()},
          {"transferId", "t"}},
         "SSH error: Failed to open remote file: No such file: No such file"},
        {"sftp_upload_file",
         {{"sessionId", session},
          {"localPath", (tmp / "missing").string()},
          {"remotePath", r("x")},
          {"transferId", "t"}},
         "SSH error: Failed to open local file: No such file or directory (os error 2)"},
        {"sftp_delete",
         {{"sessionId", session}, {"path", r("x")}, {"isDirectory", "no"}},
         "invalid args `isDirectory` for command `sftp_delete`: invalid type: string \"no\", expected a boolean"},
        {"read_remote_file",
         {{"sessionId", session}},
         "invalid args `path` for command `read_remote_file`: command read_remote_file missing required key path"},
    };
    // Only cases with a transferId emit a completion. Each one is failed and carries the same text
    // the command answered with.
    std::vector<Json> ends;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        EXPECT_EQ(h.fails(k.command, k.args), k.expected);
        if (k.args.contains("transferId"))
            ends.push_back({{"transfer_id", "t"}, {"status", "failed"}, {"error", k.expected}});
    }
    // Only each transfer's end (the terminal's own output may come meanwhile).
    EXPECT_TRUE(events("transfer-progress").empty());
    EXPECT_EQ(events("transfer-complete"), ends);
    // The failed transfer "t" has already ended, so cancelling it answers false.
    EXPECT_EQ(h.ok("cancel_transfer", {{"transferId", "t"}}), Json(false));  // no longer running
}

TEST_F(SftpCommandsTest, CancelAndDisconnectStopARunningTransfer) {
    // 16 MiB, so the download is still under way when its first progress event fires.
    std::string data = test::random_bytes(16u << 20);
    write_shared(remote / "big", data);
    std::string local = (tmp / "big").string();
    // The local file already holds "old", to show that a stopped download leaves it as it was.
    test::write_file(local, "old");
    struct Case {
        const char* command;
        std::function<Json()> args;
        Json answer;
    } cases[] = {
        {"cancel_transfer",
         [] {
             return Json{{"transferId", "big"}};
         },
         true},
        {"ssh_disconnect",
         [&] {
             return Json{{"sessionId", session}};
         },
         nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        // The transfer is held at its first progress event until the command has answered.
        std::atomic<bool> sent{false};
        Json answer;
        // The command runs inside the sink's emit, on the transfer's own path. sent.exchange lets
        // only the first progress event run it, even if more events come.
        h.sink.on_emit = [&](const std::string& name, const Json&) {
            if (name != "transfer-progress" || sent.exchange(true)) return;
            // cancel_transfer answers true for a running transfer; ssh_disconnect answers null.
            answer = h.ok(k.command, k.args());
        };
        EXPECT_EQ(
            h.fails("sftp_download_file",
                    {{"sessionId", session}, {"remotePath", r("big")}, {"localPath", local}, {"transferId", "big"}}),
            "Transfer cancelled");
        // Cleared, so that later emissions in this test don't run the command again.
        h.sink.on_emit = nullptr;
        EXPECT_EQ(answer, k.answer);
        // A cancelled end carries status "cancelled" and no error key.
        EXPECT_EQ(events("transfer-complete").back(), Json({{"transfer_id", "big"}, {"status", "cancelled"}}));
        EXPECT_EQ(read_file(local), "old");
        EXPECT_FALSE(std::filesystem::exists(local + ".k5part"));
    }
    // The second case closed the session, so it must come after cancel_transfer, which still needs
    // that session.
    EXPECT_EQ(h.fails("sftp_list_directory", {{"sessionId", session}, {"path", "/"}}),
              "Not found: SSH session not found: " + session);
}

TEST_F(SftpCommandsTest, ALockedProfileIsRefused) {
    // After logout no profile is active at all, so the SFTP command is refused before the session
    // is looked up.
    h.ok("logout");
    EXPECT_EQ(h.fails("sftp_list_directory", {{"sessionId", session}, {"path", "/"}}),
              "Authentication error: No active profile");
    // load_profile is given no password, so the profile is active but still locked. Every later
    // command, cancel_transfer included, is refused with the same text.
    h.ok("load_profile", {{"id", profile}});
    EXPECT_EQ(h.fails("ssh_connect", {{"serverId", server_id}}), "Authentication error: Profile is locked");
    EXPECT_EQ(h.fails("sftp_create_folder", {{"sessionId", session}, {"path", "/x"}}),
              "Authentication error: Profile is locked");
    EXPECT_EQ(h.fails("read_remote_file", {{"sessionId", session}, {"path", "/x"}}),
              "Authentication error: Profile is locked");
    EXPECT_EQ(h.fails("cancel_transfer", {{"transferId", "t"}}), "Authentication error: Profile is locked");
}

}  // namespace
}  // namespace k5
