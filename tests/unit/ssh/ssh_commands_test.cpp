// The terminal commands through the real dispatcher, on sessions of the active profile's SSHManager.
#include <gtest/gtest.h>

#include "profile/active_profile.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::SshdServer;

Json bytes_arg(const std::string& s) {
    Json out = Json::array();
    for (unsigned char c : s) out.push_back(c);
    return out;
}

class SshCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = SshdServer::unavailable_reason(); !why.empty()) GTEST_SKIP() << why;
        server = std::make_unique<SshdServer>();
        h.ok("create_profile", {{"displayName", "Work"}, {"password", "Passw0rdX"}, {"migrateLegacy", false}});
    }

    std::string open_session() {
        SshLogin login;
        login.server_id = "server-1";
        login.host = "127.0.0.1";
        login.port = server->port();
        login.username = SshdServer::kUser;
        login.password = SshdServer::kPassword;
        return h.state->active_profile->get()->ssh_manager->connect_login(login, h.sink);
    }

    std::unique_ptr<SshdServer> server;  // outlives the harness's sessions
    test::CommandHarness h;
};

TEST_F(SshCommandsTest, InputResizeAndDisconnect) {
    std::string id = open_session();
    EXPECT_EQ(h.ok("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("echo typed-$((6*7))\n")}}), Json(nullptr));
    EXPECT_TRUE(test::output_contains(h.sink, id, "typed-42"));
    EXPECT_EQ(h.ok("ssh_send_input", {{"sessionId", id}, {"data", Json::array()}}), Json(nullptr));

    // A program that reports each new terminal size.
    h.ok("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg(test::kSizeReporter)}});
    ASSERT_TRUE(test::output_contains(h.sink, id, "ready-2"));
    EXPECT_EQ(h.ok("ssh_resize_terminal", {{"sessionId", id}, {"cols", 132}, {"rows", 43}}), Json(nullptr));
    EXPECT_TRUE(test::output_contains(h.sink, id, "now=43 132"));
    h.ok("ssh_send_input", {{"sessionId", id}, {"data", Json::array({3})}});  // Ctrl-C ends it

    EXPECT_EQ(h.ok("ssh_disconnect", {{"sessionId", id}}), Json(nullptr));
    EXPECT_EQ(h.fails("ssh_disconnect", {{"sessionId", id}}), "Not found: Session not found: " + id);
    EXPECT_EQ(h.fails("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("x")}}),
              "Not found: Session not found: " + id);
    EXPECT_EQ(h.fails("ssh_resize_terminal", {{"sessionId", id}, {"cols", 1}, {"rows", 1}}),
              "Not found: Session not found: " + id);
}

TEST_F(SshCommandsTest, ArgumentsAreCheckedBeforeAnythingHappens) {
    std::string id = open_session();
    std::string bad_byte = h.fails("ssh_send_input", {{"sessionId", id}, {"data", Json::array({104, 256})}});
    EXPECT_EQ(bad_byte.rfind("invalid args `data` for command `ssh_send_input`: ", 0), 0u) << bad_byte;
    std::string negative = h.fails("ssh_resize_terminal", {{"sessionId", id}, {"cols", -1}, {"rows", 10}});
    EXPECT_EQ(negative.rfind("invalid args `cols` for command `ssh_resize_terminal`: ", 0), 0u) << negative;
    EXPECT_EQ(h.fails("ssh_disconnect", Json::object()),
              "invalid args `sessionId` for command `ssh_disconnect`: command ssh_disconnect missing required key "
              "sessionId");
}

TEST_F(SshCommandsTest, LoggingOutEndsTheProfilesSessions) {
    std::string id = open_session();
    h.ok("logout");
    EXPECT_TRUE(test::eventually([&] { return test::status_events(h.sink, id) == 1; }));
    EXPECT_EQ(h.fails("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("x")}}),
              "Authentication error: No active profile");
}

}  // namespace
}  // namespace k5
