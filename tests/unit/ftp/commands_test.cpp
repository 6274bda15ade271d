// The FTP commands through the real dispatcher: servers from the inventory of an unlocked profile,
// a real FTP server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "commands/profile_services.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "support/command_harness.hpp"
#include "support/error_text.hpp"
#include "support/files.hpp"
#include "support/ftp_test_server.hpp"
#include "support/scripted_ftp_server.hpp"
#include "unit/inventory/inventory_fixture.hpp"

namespace k5 {
namespace {

using test::Answer;
using test::CommandHarness;
using test::FtpTestServer;

// A server record for the test server; `extra` adds or replaces keys.
Json ftp_server(const FtpTestServer& server, Json extra = Json::object()) {
    Json j = {{"host", "127.0.0.1"},
              {"port", server.port()},
              {"username", FtpTestServer::kUser},
              {"password", FtpTestServer::kPassword},
              {"protocol", "ftp"}};
    // update overwrites keys present in both objects, so `extra` can replace the port, password or
    // protocol, or set the password to null as ConnectRefusals does.
    j.update(extra);
    return j;
}

// Runs the whole browse-and-edit cycle once per data-connection mode, each round with a fresh
// server record but the same session id, which the disconnects at the end of the round free for
// the next one.
TEST(FtpCommands, BrowseAndMoveFilesBothWays) {
    FtpTestServer server;
    CommandHarness h;
    test::open_profile(h, "ftp");
    // usePassiveMode absent means passive; false means active
    for (Json mode : {Json::object(), Json{{"usePassiveMode", false}}, Json{{"usePassiveMode", true}}}) {
        SCOPED_TRACE(mode.dump());
        // The mode's JSON is part of the record name, so each round creates its own record instead
        // of reusing the first.
        std::string server_id = test::create_server(h, "files " + mode.dump(), ftp_server(server, mode));
        auto args = [](Json more) {
            Json a = {{"sessionId", "browse"}};
            a.update(more);
            return a;
        };
        Json bytes = Json::array();
        // 3000 bytes spread over 0 to 255 (i = 1 gives 7919 % 256 = 239), then CR LF. A transfer
        // that rewrote line endings would change the byte count and fail the exact comparisons
        // below. The total is 3002, which the listing's size must match.
        for (int i = 0; i < 3000; ++i) bytes.push_back((i * 7919) % 256);
        bytes.push_back(13);
        bytes.push_back(10);

        // Commands with nothing to return answer JSON null.
        EXPECT_EQ(h.ok("ftp_connect", {{"sessionId", "browse"}, {"serverId", server_id}}), Json());
        EXPECT_EQ(h.ok("ftp_create_directory", args({{"path", "/d"}})), Json());
        EXPECT_EQ(h.ok("ftp_upload_file", args({{"remotePath", "/d/f.bin"}, {"content", bytes}})), Json());
        std::string expected;
        // Rebuilds the raw bytes the server's disk should hold from the JSON array of integers the
        // upload command took.
        for (const auto& b : bytes) expected += static_cast<char>(b.get<int>());
        EXPECT_TRUE(server.read_file("d/f.bin") == expected);
        // The download answers with the same array of integers the upload took, not a string.
        EXPECT_EQ(h.ok("ftp_download_file", args({{"remotePath", "/d/f.bin"}})), bytes);

        Json listing = h.ok("ftp_list_directory", args({{"path", "/d"}}));
        ASSERT_EQ(listing.size(), 1u);
        Json entry = listing[0];
        std::vector<std::string> keys;
        // Collects the keys in iteration order, so the comparison checks the order of the entry's
        // fields and not only their set.
        for (auto it = entry.begin(); it != entry.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "size", "is_directory", "modified", "permissions"}));
        EXPECT_EQ(entry["name"], "f.bin");
        EXPECT_EQ(entry["path"], "/d/f.bin");
        EXPECT_EQ(entry["size"], bytes.size());
        EXPECT_EQ(entry["is_directory"], false);

        // Rename, file delete and directory removal run in this order because the directory must
        // be empty before it can go; the disk check then confirms the removal reached the server.
        EXPECT_EQ(h.ok("ftp_rename", args({{"from", "/d/f.bin"}, {"to", "/d/g.bin"}})), Json());
        EXPECT_EQ(h.ok("ftp_delete_file", args({{"path", "/d/g.bin"}})), Json());
        EXPECT_EQ(h.ok("ftp_delete_directory", args({{"path", "/d"}})), Json());
        EXPECT_FALSE(std::filesystem::exists(server.root() / "d"));

        // 256 doesn't fit a byte, so the command is refused while its arguments are decoded,
        // before anything is sent.
        EXPECT_EQ(h.fails("ftp_upload_file", args({{"remotePath", "/x"}, {"content", Json::array({1, 256})}})),
                  "invalid args `content` for command `ftp_upload_file`: invalid value: integer `256`, expected u8");
        // The server's 550 reply is passed through whole, CR LF included, behind the operation's
        // own prefix.
        EXPECT_EQ(h.fails("ftp_delete_file", args({{"path", "/missing"}})),
                  "FTP error: Failed to delete: Invalid response: [550] 550 No such file or directory.\r\n");

        // A second disconnect of the same id still succeeds; only later use of the id fails.
        EXPECT_EQ(h.ok("ftp_disconnect", {{"sessionId", "browse"}}), Json());
        EXPECT_EQ(h.ok("ftp_disconnect", {{"sessionId", "browse"}}), Json());
        EXPECT_EQ(h.fails("ftp_list_directory", args({{"path", "/"}})), "FTP error: Session not found");
    }
}

// Each transfer given a transferId reports progress and exactly one completion event under that
// id, a failing one included; ftp_upload_dir is called without an id and adds no completion.
TEST(FtpCommands, StreamedTransfersReportUnderTheirId) {
    FtpTestServer server;
    CommandHarness h;
    test::open_profile(h, "ftp");
    std::string server_id = test::create_server(h, "files", ftp_server(server));
    h.ok("ftp_connect", {{"sessionId", "s"}, {"serverId", server_id}});
    const std::filesystem::path local = h.temp().path() / "local";
    std::filesystem::create_directories(local / "tree");
    // A 1 MiB file (1 << 20 bytes), uploaded from disk and downloaded back to be compared byte for
    // byte.
    const std::string bytes(1 << 20, '\x7f');
    test::write_file(local / "up.bin", bytes);
    test::write_file(local / "tree" / "a.txt", "a");

    EXPECT_EQ(h.ok("ftp_upload_from_file", {{"sessionId", "s"},
                                            {"localPath", (local / "up.bin").string()},
                                            {"remotePath", "/up.bin"},
                                            {"transferId", "t-up"}}),
              Json());
    // resume is set while no local down.bin exists yet; the download still has to produce the full
    // 1 MiB.
    EXPECT_EQ(h.ok("ftp_download_to_file", {{"sessionId", "s"},
                                            {"remotePath", "/up.bin"},
                                            {"localPath", (local / "down.bin").string()},
                                            {"transferId", "t-down"},
                                            {"resume", true}}),
              Json());
    EXPECT_TRUE(test::read_file(local / "down.bin") == bytes);
    // A folder transfer answers with the names it skipped and a summary; here nothing is skipped
    // and the summary is null.
    const Json nothing_skipped = {{"skipped", Json::array()}, {"summary", nullptr}};
    EXPECT_EQ(
        h.ok("ftp_upload_dir", {{"sessionId", "s"}, {"localDir", (local / "tree").string()}, {"remoteDir", "/t"}}),
        nothing_skipped);
    EXPECT_EQ(h.ok("ftp_download_dir", {{"sessionId", "s"},
                                        {"remoteDir", "/t"},
                                        {"localDir", (local / "copy").string()},
                                        {"transferId", "t-dir"}}),
              nothing_skipped);
    EXPECT_EQ(test::read_file(local / "copy" / "a.txt"), "a");
    // The failed download still answers with the error, and its id still appears among the
    // progress and completion events below.
    EXPECT_EQ(h.fails("ftp_download_to_file", {{"sessionId", "s"},
                                               {"remotePath", "/missing"},
                                               {"localPath", (local / "m").string()},
                                               {"transferId", "t-missing"}}),
              "FTP error: Failed to download: Invalid response: [550] 550 No such file or directory.\r\n");

    std::vector<Json> completions;
    std::set<std::string> reported;
    // Walks every event the harness sink recorded, in the order they were emitted.
    for (const auto& [name, payload] : h.sink.events()) {
        if (name == "transfer-complete") completions.push_back(payload);
        if (name == "transfer-progress") reported.insert(payload["transfer_id"].get<std::string>());
    }
    // t-missing is in the set: a progress event is emitted for a transfer even when it ends in
    // failure.
    EXPECT_EQ(reported, (std::set<std::string>{"t-up", "t-down", "t-dir", "t-missing"}));
    // Completions arrive in call order, one per id, and only the failure carries an error field,
    // with the same text the command answered.
    EXPECT_EQ(completions,
              (std::vector<Json>{{{"transfer_id", "t-up"}, {"status", "completed"}},
                                 {{"transfer_id", "t-down"}, {"status", "completed"}},
                                 {{"transfer_id", "t-dir"}, {"status", "completed"}},
                                 {{"transfer_id", "t-missing"},
                                  {"status", "failed"},
                                  {"error",
                                   "FTP error: Failed to download: Invalid response: [550] 550 No such file or "
                                   "directory.\r\n"}}}));
    h.ok("ftp_disconnect", {{"sessionId", "s"}});
}

// Runs once cancelling by transfer id and once by disconnecting the session, checking that both
// end the download the same way and leave the earlier local file untouched.
TEST(FtpCommands, CancelAndDisconnectStopARunningTransfer) {
    FtpTestServer server;
    {
        // Sparse: served at memory speed, yet far longer than a cancel takes.
        std::ofstream big(server.root() / "big.img", std::ios::binary);
    }
    // 4 << 30 bytes is 4 GiB of holes, so nothing is written to make it.
    std::filesystem::resize_file(server.root() / "big.img", std::uint64_t{4} << 30);
    CommandHarness h;
    test::open_profile(h, "ftp");
    std::string server_id = test::create_server(h, "files", ftp_server(server));
    const std::filesystem::path local = h.temp().path() / "big.img";
    // A local file already sits at the download target; the stopped download must leave its
    // content as it was.
    test::write_file(local, "the file that was here before");

    // True once a progress event for `id` reports more than zero bytes, meaning data is already
    // flowing.
    auto progressed = [&](const std::string& id) {
        for (const auto& [name, payload] : h.sink.events())
            if (name == "transfer-progress" && payload["transfer_id"] == id && payload["bytes_transferred"] > 0)
                return true;
        return false;
    };
    // Returns the first completion event for `id`, or null if none has been emitted yet.
    auto completion = [&](const std::string& id) {
        for (const auto& [name, payload] : h.sink.events())
            if (name == "transfer-complete" && payload["transfer_id"] == id) return payload;
        return Json();
    };
    // Stopped by cancel_transfer, and by the end of its session.
    for (std::string how : {"cancel", "disconnect"}) {
        SCOPED_TRACE(how);
        h.ok("ftp_connect", {{"sessionId", "s"}, {"serverId", server_id}});
        // The download runs through the dispatcher asynchronously; the promise carries its answer
        // from the callback back to this thread.
        std::promise<Answer> answer;
        h.dispatcher().invoke(
            "ftp_download_to_file",
            Json{{"sessionId", "s"}, {"remotePath", "/big.img"}, {"localPath", local.string()}, {"transferId", how}},
            [&](bool ok, Json value) {
                answer.set_value({ok, std::move(value)});
            });
        while (!progressed(how)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (how == "cancel") {
            // cancel_transfer answers true when it found the running transfer under that id.
            EXPECT_EQ(h.ok("cancel_transfer", {{"transferId", how}}), true);
        } else {
            // Ending the session stops the transfer running on it, with the same result as a
            // cancel.
            h.ok("ftp_disconnect", {{"sessionId", "s"}});
        }
        // Either way the command fails with this text and emits a cancelled completion without an
        // error field.
        EXPECT_EQ(answer.get_future().get().error(), "Transfer cancelled");
        EXPECT_EQ(completion(how), (Json{{"transfer_id", how}, {"status", "cancelled"}}));
        // The earlier content survives and no .k5part file is left beside it, so a stopped
        // download leaves nothing of its own on the local side.
        EXPECT_EQ(test::read_file(local), "the file that was here before");
        EXPECT_FALSE(std::filesystem::exists(local.string() + ".k5part"));
        // Once the transfer has ended, cancelling its id finds nothing and answers false.
        EXPECT_EQ(h.ok("cancel_transfer", {{"transferId", how}}), false);
        // Closes the session for the next round; in the disconnect round it is a repeat, which
        // succeeds as well.
        h.ok("ftp_disconnect", {{"sessionId", "s"}});
    }
}

// Each refusal comes with its own message, and none leaves a session registered under the id used.
TEST(FtpCommands, ConnectRefusals) {
    FtpTestServer server;
    // A scripted listener whose greeting is an SSH banner rather than an FTP 220 reply; it also
    // counts the connections it receives.
    test::ScriptedFtpServer ssh_like(
        [](test::ScriptedPeer& p) { p.send("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n"); });
    CommandHarness h;
    auto connect = [&](const std::string& server_id) {
        return h.fails("ftp_connect", {{"sessionId", "refused"}, {"serverId", server_id}});
    };
    // With no profile, and then with one created but not yet unlocked, the connect fails on
    // authentication even though the id names no record, so that check comes first.
    EXPECT_EQ(connect("any"), "Authentication error: No active profile");
    h.ok("create_profile", {{"displayName", "locked"}, {"password", test::kPassword}, {"migrateLegacy", false}});
    EXPECT_EQ(connect("any"), "Authentication error: Profile is locked");
    // Unlocks the profile so the remaining cases reach the server records.
    h.ok("authenticate", {{"password", test::kPassword}});

    // Each case is the test server's record with some keys changed plus the message its connect
    // fails with: a null password is refused, ftps is refused without connecting, a wrong password
    // gets the server's 530, and an ssh record is spoken to as FTP and fails on the banner.
    struct Case {
        Json record;
        std::string failure;
    } cases[] = {
        {ftp_server(server, {{"password", nullptr}}), "Password is required for FTP connection"},
        {ftp_server(server, {{"protocol", "ftps"}, {"port", ssh_like.port()}}),
         "FTP error: FTPS is not yet supported in this version. Please use FTP or SSH/SFTP instead."},
        {ftp_server(server, {{"password", "wrong"}}),
         "FTP error: Login failed: Invalid response: [530] 530 Authentication failed.\r\n"},
        {ftp_server(server, {{"protocol", "ssh"}, {"port", ssh_like.port()}}),
         "FTP error: Failed to connect: Response contains an invalid syntax"},
    };
    // n numbers the records so each gets its own name.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.dump());
        EXPECT_EQ(connect(test::create_server(h, "refused " + std::to_string(n++), c.record)), c.failure);
    }
    EXPECT_EQ(ssh_like.connections(), 1u);  // only the "ssh" record reached it; "ftps" never connected
    // An id with no record fails with a not-found error that names the id.
    EXPECT_EQ(connect("no-such-server"), "Not found: Server not found: no-such-server");
    // None of the refused connects registered the session id.
    EXPECT_EQ(h.fails("ftp_list_directory", {{"sessionId", "refused"}, {"path", "/"}}), "FTP error: Session not found");
}

// A session belongs to the profile active when it was opened: opening another profile or logging
// out drops it, and a connect that finishes after its profile was released is not kept.
TEST(FtpCommands, SessionsEndWithTheProfileTheyWereOpenedUnder) {
    FtpTestServer server;
    CommandHarness h;
    auto connect = [&](const std::string& session_id) {
        std::string server_id = test::create_server(h, "ftp", ftp_server(server));
        h.ok("ftp_connect", {{"sessionId", session_id}, {"serverId", server_id}});
    };
    auto lists = [&](const std::string& id) {
        Answer a = h.call("ftp_list_directory", {{"sessionId", id}, {"path", "/"}});
        return a.ok ? std::string("lists") : a.error();
    };

    test::open_profile(h, "first");
    connect("of-first");
    test::open_profile(h, "second");  // replaces the first
    // The first profile's session is gone once the second profile is open.
    EXPECT_EQ(lists("of-first"), "FTP error: Session not found");
    connect("of-second");
    EXPECT_EQ(lists("of-second"), "lists");
    // Keeps the second profile's session registry alive past logout, so the test can look inside
    // it after the profile is gone.
    std::shared_ptr<ftp::FtpSessions> second = services_of(*h.state->active_profile->get()).ftp_sessions;
    h.ok("logout");
    // With no profile active the command fails on authentication before any session lookup.
    EXPECT_EQ(h.fails("ftp_list_directory", {{"sessionId", "of-second"}, {"path", "/"}}),
              "Authentication error: No active profile");
    // The retained registry itself no longer holds the session, so logout closed it rather than
    // only hiding it.
    EXPECT_EQ(test::error_text([&] { second->with_session("of-second", [](ftp::FtpConnection&) {}); }),
              "FTP error: Session not found");

    // A connection that completes after its profile was let go is not registered.
    const ftp::FtpLogin login{"127.0.0.1", server.port(), FtpTestServer::kUser, SecretText(FtpTestServer::kPassword),
                              "ftp",       std::nullopt};
    // Connecting directly through the released registry fails as if no profile were active, and
    // the next check shows nothing was registered under the new id.
    EXPECT_EQ(test::error_text([&] { ftp::connect_ftp_session(*second, "late", login); }),
              "Authentication error: No active profile");
    EXPECT_EQ(test::error_text([&] { second->with_session("late", [](ftp::FtpConnection&) {}); }),
              "FTP error: Session not found");
}

}  // namespace
}  // namespace k5
