// Telnet terminals against a real telnetd on 127.0.0.1: the login the server asks for, negotiated terminal
// type and size, the server's end told with its reason, the session's log, and connect failures in sentences.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include "commands/profile_services.hpp"
#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/peer_programs.hpp"
#include "support/telnetd_server.hpp"
#include "support/temp_dir.hpp"
#include "unit/console/console_test_support.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::TelnetdServer;

// One password both creates the profile and unlocks it in each test.
constexpr const char* kProfilePassword = "Console-master-9";

// Console input is passed as a JSON array of byte values.
Json bytes_arg(const std::string& text) { return Json(std::vector<std::uint8_t>(text.begin(), text.end())); }

// A port nothing listens on: bound, then let go.
std::uint16_t closed_port() {
    // Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back.
    // Closing the socket then leaves the port with no listener, so a connection to it is refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class TelnetCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(TelnetdServer::unavailable_reason());
        server = std::make_unique<TelnetdServer>();
        h.ok("create_profile", {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}});
        ASSERT_EQ(h.ok("authenticate", {{"password", kProfilePassword}}), Json(true));
    }

    // Each call saves a new server named switch. The protocol defaults to telnet so that one case
    // can save an ssh server instead.
    std::string save_server(const std::string& host, std::uint16_t port, const std::string& protocol = "telnet") {
        Json input = {{"name", "switch"},    {"host", host},           {"port", port},
                      {"username", "admin"}, {"authType", "password"}, {"protocol", protocol}};
        return h.ok("create_server", {{"server", input}})["id"].get<std::string>();
    }

    std::string output(const std::string& id) { return test::console_output(h.sink, id); }
    // Output arrives as events after the command returns, so the check polls until the text
    // appears.
    bool shows(const std::string& id, const std::string& text) {
        return test::eventually([&] { return output(id).find(text) != std::string::npos; });
    }
    void type(const std::string& id, const std::string& text) {
        h.ok("console_send_input", {{"sessionId", id}, {"data", bytes_arg(text)}});
    }
    // Follows the server's login: the user name, then the password, then the prompt switch>. Each
    // prompt is awaited before the next line is typed. Returns the session id.
    std::string log_in() {
        std::string id = h.ok("telnet_connect", {{"serverId", save_server("127.0.0.1", server->port())}});
        EXPECT_TRUE(shows(id, "login: "));
        type(id, std::string(TelnetdServer::kUser) + "\r");
        EXPECT_TRUE(shows(id, "Password: "));
        type(id, std::string(TelnetdServer::kPassword) + "\r");
        EXPECT_TRUE(shows(id, "switch> "));
        return id;
    }

    // Members are destroyed in reverse order of declaration, so the harness and its sessions go
    // before the server does.
    std::unique_ptr<TelnetdServer> server;  // outlives the harness's sessions
    test::CommandHarness h;
};

TEST_F(TelnetCommandsTest, LogsInAsTheServerAsksWithTheTerminalTypeAndSizeNegotiated) {
    test::TempDir logs;
    // Logging is enabled before connecting so the new session gets a log file in the temporary
    // folder.
    h.ok("save_session_log_settings", {{"settings", {{"enabled", true}, {"folder", logs.path().string()}}}});
    std::string id = log_in();
    // The server echoed the user name and hid the password.
    EXPECT_NE(output(id).find(TelnetdServer::kUser), std::string::npos);
    // The server turned echo off for the password, so it never reaches the output.
    EXPECT_EQ(output(id).find(TelnetdServer::kPassword), std::string::npos);

    type(id, "echo T=$TERM; stty size\r");
    // Shows the negotiated terminal type in lower case, and the 120x30 size as stty prints it,
    // rows first.
    EXPECT_TRUE(shows(id, "T=xterm-256color\r\n30 120")) << output(id);
    h.ok("console_resize_terminal", {{"sessionId", id}, {"cols", 132}, {"rows", 43}});
    type(id, "stty size\r");
    // The resize reached the server, so stty now reports 43 rows and 132 columns.
    EXPECT_TRUE(shows(id, "43 132")) << output(id);

    // The log holds what the terminal showed, as plain text.
    std::string log_path = h.ok("console_session_log_path", {{"sessionId", id}}).get<std::string>();
    // The log is written apart from the output events, so it is polled until the resized line
    // appears in it.
    EXPECT_TRUE(test::eventually([&] { return test::read_file(log_path).find("43 132") != std::string::npos; }));
    EXPECT_EQ(test::read_file(log_path).find(TelnetdServer::kPassword), std::string::npos);

    EXPECT_EQ(h.ok("console_disconnect", {{"sessionId", id}}), Json(nullptr));
    // Disconnect removes the session, so a second disconnect, and any input after it, finds no
    // such session.
    EXPECT_EQ(h.fails("console_disconnect", {{"sessionId", id}}), "Not found: Session not found: " + id);
    EXPECT_EQ(h.fails("console_send_input", {{"sessionId", id}, {"data", bytes_arg("x")}}),
              "Not found: Session not found: " + id);
}

TEST_F(TelnetCommandsTest, TheServersEndIsToldWithItsReason) {
    std::string id = log_in();
    type(id, "exit\r");
    // Typing exit makes the server close the connection. The session stays known as ended, so
    // later input and breaks fail with an ended sentence instead of not found.
    ASSERT_TRUE(test::eventually([&] { return !test::console_ended(h.sink, id).is_null(); }));
    EXPECT_EQ(test::console_ended(h.sink, id)["reason"],
              "The telnet server 127.0.0.1:" + std::to_string(server->port()) + " closed the connection.");
    EXPECT_EQ(h.fails("console_send_input", {{"sessionId", id}, {"data", bytes_arg("x")}}),
              "Failed to send data: the session has ended");
    EXPECT_EQ(h.fails("console_send_break", {{"sessionId", id}}), "Failed to send a break: the session has ended");
}

// A telnet server is a server like the others: a backup carries it and brings it back as telnet.
TEST_F(TelnetCommandsTest, ATelnetServerComesBackFromABackup) {
    std::string id = save_server("127.0.0.1", server->port());
    // A backup is made, the server deleted, and the backup restored. The single listed server must
    // come back as telnet with its port.
    Json backup = h.ok("export_servers_backup");
    h.ok("delete_server", {{"id", id}});
    h.ok("import_servers_backup", {{"backupData", backup}});
    Json servers = h.ok("list_servers");
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0]["protocol"], "telnet");
    EXPECT_EQ(servers[0]["port"], server->port());
    // Connects with the id that list_servers reports after the restore.
    std::string again = h.ok("telnet_connect", {{"serverId", servers[0]["id"]}});
    EXPECT_TRUE(shows(again, "login: "));
}

TEST_F(TelnetCommandsTest, FailuresAreSentencesAUserCanActOn) {
    const std::uint16_t port = closed_port();
    struct Case {
        std::string server_id;
        std::string error;
    } cases[] = {
        {save_server("127.0.0.1", port), "The connection to 127.0.0.1 on port " + std::to_string(port) +
                                             " was refused: no telnet server is listening there."},
        {save_server("no-such-host.invalid", 23),
         "The host name no-such-host.invalid could not be found. Check its spelling, or use its address."},
        {save_server("127.0.0.1", 22, "ssh"), "Invalid input: The server switch is not a telnet server"},
        {"no-such-server", "Not found: Server not found: no-such-server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(h.fails("telnet_connect", {{"serverId", c.server_id}}), c.error);
    }
    // Without the master password nothing of the profile is read.
    h.ok("logout");
    // rfind with position 0 tests for a prefix: once logged out, every command that reads the
    // profile fails as an authentication error.
    EXPECT_EQ(h.fails("telnet_connect", {{"serverId", cases[0].server_id}}).rfind("Authentication error: ", 0), 0u);
}

}  // namespace
}  // namespace k5
