// The FTP commands through the real dispatcher, on a session of a real FTP server.
#include <gtest/gtest.h>

#include "remote/ftp/ftp_sessions.hpp"
#include "support/command_harness.hpp"
#include "support/ftp_test_server.hpp"

namespace k5 {
namespace {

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

}  // namespace
}  // namespace k5
