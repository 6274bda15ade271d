// The FTP commands through the real dispatcher, on a session of a real FTP server.
#include <gtest/gtest.h>

#include "remote/ftp/ftp_sessions.hpp"
#include "support/command_harness.hpp"
#include "support/error_text.hpp"
#include "support/ftp_test_server.hpp"

namespace k5 {
namespace {

using test::Answer;
using test::CommandHarness;
using test::FtpTestServer;

TEST(FtpCommands, FileCommandsAfterConnecting) {
    FtpTestServer server;
    CommandHarness h;
    ftp::connect_ftp_session(
        "cmd", {"127.0.0.1", server.port(), FtpTestServer::kUser, FtpTestServer::kPassword, "ftp", std::nullopt});
    auto args = [](Json more) {
        Json a = {{"sessionId", "cmd"}};
        a.update(more);
        return a;
    };
    const Json bytes = Json::array({0, 255, 13, 10, 10, 0, 128});

    EXPECT_EQ(h.ok("ftp_create_directory", args({{"path", "/d"}})), Json());
    EXPECT_EQ(h.ok("ftp_upload_file", args({{"remotePath", "/d/f.bin"}, {"content", bytes}})), Json());
    EXPECT_EQ(server.read_file("d/f.bin"), std::string("\0\xff\r\n\n\0\x80", 7));
    EXPECT_EQ(h.ok("ftp_download_file", args({{"remotePath", "/d/f.bin"}})), bytes);

    Json listing = h.ok("ftp_list_directory", args({{"path", "/d"}}));
    ASSERT_EQ(listing.size(), 1u);
    Json entry = listing[0];
    EXPECT_EQ(entry["name"], "f.bin");
    EXPECT_EQ(entry["path"], "/d/f.bin");
    EXPECT_EQ(entry["size"], 7);
    EXPECT_EQ(entry["is_directory"], false);
    std::vector<std::string> keys;
    for (auto it = entry.begin(); it != entry.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "size", "is_directory", "modified", "permissions"}));

    EXPECT_EQ(h.ok("ftp_rename", args({{"from", "/d/f.bin"}, {"to", "/d/g.bin"}})), Json());
    EXPECT_EQ(h.ok("ftp_delete_file", args({{"path", "/d/g.bin"}})), Json());
    EXPECT_EQ(h.ok("ftp_delete_directory", args({{"path", "/d"}})), Json());
    EXPECT_FALSE(std::filesystem::exists(server.root() / "d"));

    EXPECT_EQ(h.fails("ftp_upload_file", args({{"remotePath", "/x"}, {"content", Json::array({1, 256})}})),
              "invalid args `content` for command `ftp_upload_file`: invalid value: integer `256`, expected u8");
    EXPECT_EQ(h.fails("ftp_delete_file", args({{"path", "/missing"}})),
              "FTP error: Failed to delete: Invalid response: [550] 550 No such file or directory.\r\n");

    EXPECT_EQ(h.ok("ftp_disconnect", {{"sessionId", "cmd"}}), Json());
    EXPECT_EQ(h.ok("ftp_disconnect", {{"sessionId", "cmd"}}), Json());
    EXPECT_EQ(h.fails("ftp_list_directory", args({{"path", "/"}})), "FTP error: Session not found");
    EXPECT_EQ(h.fails("ftp_download_file", {{"sessionId", "never"}, {"remotePath", "/x"}}), "FTP error: Session not found");
}

TEST(FtpCommands, SessionsEndWithTheProfileTheyWereOpenedUnder) {
    FtpTestServer server;
    CommandHarness h;
    const ftp::FtpLogin login{"127.0.0.1", server.port(), FtpTestServer::kUser, FtpTestServer::kPassword, "ftp",
                              std::nullopt};
    auto open_profile = [&](const std::string& name) {
        h.ok("create_profile", {{"displayName", name}, {"password", "Orchard-Lamp-42"}, {"migrateLegacy", false}});
        h.ok("authenticate", {{"password", "Orchard-Lamp-42"}});
    };
    auto owner = [&] { return ftp::FtpSessionOwner{h.state->active_profile, h.state->active_profile->get()}; };
    auto lists = [&](const std::string& id) {
        Answer a = h.call("ftp_list_directory", {{"sessionId", id}, {"path", "/"}});
        return a.ok ? std::string("lists") : a.error();
    };

    open_profile("first");
    auto first = owner();
    ftp::connect_ftp_session("of-first", login, &first);
    ftp::connect_ftp_session("of-nobody", login);
    open_profile("second");  // replaces the first
    EXPECT_EQ(lists("of-first"), "FTP error: Session not found");
    auto second = owner();
    ftp::connect_ftp_session("of-second", login, &second);
    EXPECT_EQ(lists("of-second"), "lists");
    h.ok("logout");
    EXPECT_EQ(lists("of-second"), "FTP error: Session not found");
    EXPECT_EQ(lists("of-nobody"), "lists");

    // A connection that completes after its profile was let go is not registered.
    EXPECT_EQ(test::error_text([&] { ftp::connect_ftp_session("late", login, &second); }),
              "Authentication error: No active profile");
    EXPECT_EQ(lists("late"), "FTP error: Session not found");
    ftp::FTP_SESSIONS.disconnect("of-nobody");
}

}  // namespace
}  // namespace k5
