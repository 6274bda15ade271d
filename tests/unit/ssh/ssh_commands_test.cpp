// The SSH commands through the real dispatcher: a saved server of the active profile opened as a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <regex>

#include "commands/profile_services.hpp"
#include "profile/active_profile.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "support/sshd_server.hpp"
#include "support/temp_dir.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::SshdServer;

// Used both to create the profile and to unlock it, so the same text must be used in both places.
const char* kProfilePassword = "Passw0rdX";

// Commands take byte data as an array of numbers. Going through `unsigned char` keeps bytes of
// 0x80 and above in 128–255 rather than negative.
Json bytes_arg(const std::string& s) {
    Json out = Json::array();
    for (unsigned char c : s) out.push_back(c);
    return out;
}

// `SetUp` skips when no sshd can run. It starts one and records its host key in the profile data
// folder's known_hosts, so connects are not asked about it. It then creates and unlocks a profile,
// so every command finds an active one.
class SshCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        server = std::make_unique<SshdServer>();
        server->trust_in(h.data_dir() / "known_hosts");
        h.ok("create_profile", {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}});
        ASSERT_EQ(h.ok("authenticate", {{"password", kProfilePassword}}), Json(true));
    }

    // A saved server pointing at the test sshd; answers its id.
    std::string save_server(Json credentials) {
        // These are the defaults for a password login. `update` lets `credentials` override them
        // (for example `authType`) or add a password. An empty object saves no password at all.
        Json input = {{"name", "loopback"},     {"host", "127.0.0.1"},
                      {"port", server->port()}, {"username", SshdServer::kUser},
                      {"authType", "password"}, {"protocol", "ssh"}};
        input.update(credentials);
        return h.ok("create_server", {{"server", input}})["id"].get<std::string>();
    }

    // Reads the active profile's SSH manager and counts its sessions under the map's shared lock.
    std::size_t session_count() {
        auto manager = services_of(*h.state->active_profile->get()).ssh_manager;
        std::shared_lock lock(manager->sessions.lock);
        return manager->sessions.map.size();
    }

    // Members are destroyed in reverse order of declaration, so declaring `server` before `h` is
    // what keeps it alive longer.
    std::unique_ptr<SshdServer> server;  // outlives the harness's sessions
    test::CommandHarness h;
};

TEST_F(SshCommandsTest, ConnectTypeResizeAndDisconnect) {
    std::string server_id = save_server({{"password", SshdServer::kPassword}});
    std::string id = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    // The id must be a version-4 UUID: the regex pins the version digit to 4 and the variant digit
    // to 8–b.
    EXPECT_TRUE(
        std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));

    // The first input right after connecting finds the session and its output task.
    EXPECT_EQ(h.ok("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("echo typed-$((6*7))\n")}}), Json(nullptr));
    EXPECT_TRUE(test::output_contains(h.sink, id, "typed-42"));
    // Empty input is accepted and answers null, like any other input.
    EXPECT_EQ(h.ok("ssh_send_input", {{"sessionId", id}, {"data", Json::array()}}), Json(nullptr));

    h.ok("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg(test::kSizeReporter)}});
    // The resize is sent only once the reporter's ready text has appeared, so the new size 43×132
    // must come from this resize.
    ASSERT_TRUE(test::output_contains(h.sink, id, "ready-2"));
    EXPECT_EQ(h.ok("ssh_resize_terminal", {{"sessionId", id}, {"cols", 132}, {"rows", 43}}), Json(nullptr));
    EXPECT_TRUE(test::output_contains(h.sink, id, "now=43 132"));

    EXPECT_EQ(h.ok("ssh_disconnect", {{"sessionId", id}}), Json(nullptr));
    // After a disconnect, every session command fails with the same not-found text, including a
    // second disconnect.
    EXPECT_EQ(h.fails("ssh_disconnect", {{"sessionId", id}}), "Not found: Session not found: " + id);
    EXPECT_EQ(h.fails("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("x")}}),
              "Not found: Session not found: " + id);
    EXPECT_EQ(h.fails("ssh_resize_terminal", {{"sessionId", id}, {"cols", 1}, {"rows", 1}}),
              "Not found: Session not found: " + id);
}

// The shell starts in the folder: nothing is typed, so no "cd" shows, and a name that would run a
// command if it were typed unquoted runs nothing.
TEST_F(SshCommandsTest, ConnectStartsTheShellInAFolder) {
    // Both folders are made 0777 so the remote shell's user could write in them. This makes the
    // later "nothing ran" check meaningful: an injected `touch` would have been able to create its
    // file.
    std::string server_id = save_server({{"password", SshdServer::kPassword}});
    test::TempDir base;
    ::chmod(base.path().c_str(), 0777);
    // The name holds quotes and "; touch k5-pwned;". Typed unquoted into a `cd`, it would create a
    // file inside the folder.
    const auto folder = base.path() / "it's'; touch k5-pwned; echo '";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0777);

    std::string id = h.ok("ssh_connect", {{"serverId", server_id}, {"directory", folder.string()}}).get<std::string>();
    h.ok("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("echo \"at:$PWD:\"\n")}});
    EXPECT_TRUE(test::output_contains(h.sink, id, "at:" + folder.string() + ":"));
    EXPECT_EQ(test::session_output(h.sink, id).find("cd "), std::string::npos) << test::session_output(h.sink, id);
    // Zero entries means the injected `touch` never ran.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0) << "nothing ran";

    // A folder that is gone leaves the shell at home.
    std::string home = h.ok("ssh_connect", {{"serverId", server_id}, {"directory", "/no/such/folder"}});
    h.ok("ssh_send_input", {{"sessionId", home}, {"data", bytes_arg("echo \"at:$PWD:\"\n")}});
    // An unknown folder still connects, and the shell starts in /home/<user>.
    EXPECT_TRUE(test::output_contains(h.sink, home, std::string("at:/home/") + SshdServer::kUser + ":"));
}

TEST_F(SshCommandsTest, KeyServersAndTwoSessionsOfOneServer) {
    // Authorizes a new client key on the sshd and returns its text, which is saved as the server's
    // private key.
    std::string key = server->make_client_key(test::KeyForm::OpenSshEd25519);
    std::string server_id = save_server({{"authType", "privateKey"}, {"privateKey", key}});
    std::string a = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    std::string b = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    EXPECT_NE(a, b);
    // Two connects to one saved server give two distinct ids and two live entries in the map.
    EXPECT_EQ(session_count(), 2u);
    h.ok("ssh_send_input", {{"sessionId", b}, {"data", bytes_arg("echo \"who=$(whoami)\"\n")}});
    EXPECT_TRUE(test::output_contains(h.sink, b, std::string("who=") + SshdServer::kUser));
}

TEST_F(SshCommandsTest, ConnectFailures) {
    EXPECT_EQ(h.fails("ssh_connect", {{"serverId", "no-such-id"}}), "Not found: Server not found: no-such-id");
    EXPECT_EQ(h.fails("ssh_connect", {{"serverId", save_server({{"password", "wrong"}})}}),
              "SSH error: Authentication failed: Permission denied (password)");
    EXPECT_EQ(h.fails("ssh_connect", Json::object()),
              "invalid args `serverId` for command `ssh_connect`: command ssh_connect missing required key serverId");
    // None of the failed connects above leaves an entry behind in the session map.
    EXPECT_EQ(session_count(), 0u);

    h.ok("logout");
    // With no active profile, even an unknown server id fails on the missing profile first.
    EXPECT_EQ(h.fails("ssh_connect", {{"serverId", "no-such-id"}}), "Authentication error: No active profile");
}

// A password that is not saved (none, or saved empty) is asked in the window, with "Remember" offered; it is
// saved only when the person ticks it and the login goes through with it.
TEST_F(SshCommandsTest, APasswordNotSavedIsAskedForAndKeptOnlyWhenAskedTo) {
    struct Case {
        const char* name;
        Json saved;                         // the server's credentials as saved
        std::optional<std::string> answer;  // what the person types; nullopt: Cancel
        bool remember;
        std::string error;  // empty: the terminal opens
        Json kept;          // the password saved afterwards
    };
    // The exact prompt text the server sends for a password.
    const std::string user_at = std::string(SshdServer::kUser) + "@127.0.0.1's password:";
    const std::vector<Case> cases = {
        {"none saved, not remembered", Json::object(), SshdServer::kPassword, false, "", nullptr},
        {"saved empty, remembered", {{"password", ""}}, SshdServer::kPassword, true, "", SshdServer::kPassword},
        {"a wrong one is not kept", Json::object(), "wrong", true,
         "SSH error: Authentication failed: Permission denied (password)", nullptr},
        {"cancelled", Json::object(), std::nullopt, true, "SSH error: Authentication failed: the login was cancelled",
         nullptr},
    };
    // Read by `on_emit` to pick the answer, so it is set before each case's connect.
    const Case* current = nullptr;
    std::vector<Json> asked;
    // Set once: the terminals' output threads call it too (for other events).
    h.sink.on_emit = [&](const std::string& name, const Json& payload) {
        if (name != "ssh-auth-prompt") return;
        asked.push_back(payload);
        // A null answers value is how Cancel is sent.
        Json answers = current->answer ? Json::array({*current->answer}) : Json(nullptr);
        // The answer is given from inside the emitting call, so the connect that is waiting for it
        // can finish.
        h.ok("ssh_auth_answer",
             {{"promptId", payload["promptId"]}, {"answers", answers}, {"remember", current->remember}});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current = &c;
        asked.clear();
        std::string server_id = save_server(c.saved);
        if (c.error.empty()) {
            std::string id = h.ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
            h.ok("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("echo in-$((6*7))\n")}});
            EXPECT_TRUE(test::output_contains(h.sink, id, "in-42"));
            h.ok("ssh_disconnect", {{"sessionId", id}});
        } else {
            EXPECT_EQ(h.fails("ssh_connect", {{"serverId", server_id}}), c.error);
        }
        // Exactly one prompt per case: a wrong password is not asked for again.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0]["serverId"], server_id);
        EXPECT_EQ(asked[0]["remember"], true);
        ASSERT_EQ(asked[0]["prompts"].size(), 1u);
        EXPECT_EQ(asked[0]["prompts"][0]["text"], user_at);
        EXPECT_EQ(asked[0]["prompts"][0]["echo"], false);
        Json saved = h.ok("get_server_credentials", {{"serverId", server_id}});
        // A missing password key is compared as null. Only the "remembered" case that logged in
        // ends with a password kept.
        EXPECT_EQ(saved.contains("password") ? saved["password"] : Json(nullptr), c.kept);
    }
}

// A host that is not saved: a session like any other, nothing written to the inventory, and names that
// would reach an option parser or a log line refused before any connection is tried.
TEST_F(SshCommandsTest, QuickConnectToAnUnsavedHost) {
    const Json target = {{"host", "127.0.0.1"},
                         {"port", server->port()},
                         {"username", SshdServer::kUser},
                         {"password", SshdServer::kPassword}};
    std::string id = h.ok("ssh_quick_connect", target).get<std::string>();
    EXPECT_EQ(session_count(), 1u);
    // A quick connect saves nothing: the server inventory is still empty.
    EXPECT_EQ(h.ok("list_servers"), Json::array());
    h.ok("ssh_disconnect", {{"sessionId", id}});

    struct Case {
        Json change;
        const char* error;
    } cases[] = {
        {{{"password", "wrong"}}, "SSH error: Authentication failed: Permission denied (password)"},
        {{{"host", "-oProxyCommand=touch x"}}, "Invalid input: Invalid host: -oProxyCommand=touch x"},
        {{{"host", "a b"}}, "Invalid input: Invalid host: a b"},
        {{{"username", ""}}, "Invalid input: Invalid user name: "},
        {{{"username", "root\nx"}}, "Invalid input: Invalid user name: root\nx"},
        {{{"port", 0}}, "Invalid input: Invalid port: 0"},
        {{{"jumpServerId", "gone"}}, "Not found: Server not found: gone"},
        {{{"x11Forwarding", "always"}},
         "invalid args `x11Forwarding` for command `ssh_quick_connect`: unknown variant `always`, expected one of "
         "`off`, `untrusted`, `trusted`"},
    };
    // Each case changes one field of a working target. The exact error shows which check refused
    // it, for example a host starting with '-' before it could reach an option parser.
    for (const Case& c : cases) {
        Json args = target;
        args.update(c.change);
        SCOPED_TRACE(args.dump());
        EXPECT_EQ(h.fails("ssh_quick_connect", args), c.error);
    }
}

// A host never seen is asked about through an event; the answer comes back as a command while the connect
// waits on its lane.
TEST_F(SshCommandsTest, TheHostKeyQuestionIsAnsweredByCommand) {
    // Removing known_hosts makes the test sshd unknown again, so connecting raises a question.
    std::filesystem::remove(h.data_dir() / "known_hosts");
    std::string server_id = save_server({{"password", SshdServer::kPassword}});
    std::atomic<bool> trust = false;
    std::vector<std::string> asked;
    h.sink.on_emit = [&](const std::string& name, const Json& payload) {
        if (name != "ssh-host-key-question") return;
        // The event payload calls it `question_id`, while the answering command takes
        // `questionId`.
        asked.push_back(payload["question_id"].get<std::string>());
        h.ok("ssh_host_key_answer", {{"questionId", asked.back()}, {"trust", trust.load()}});
    };
    std::string declined = h.fails("ssh_connect", {{"serverId", server_id}});
    EXPECT_NE(declined.find(") was not trusted"), std::string::npos) << declined;
    trust = true;
    h.ok("ssh_connect", {{"serverId", server_id}});
    h.ok("ssh_connect", {{"serverId", server_id}});  // remembered: not asked again
    // Only two questions were asked: the declined one and the trusted one. The third connect used
    // the remembered key.
    ASSERT_EQ(asked.size(), 2u);
    // An answered question is gone, so answering it again fails with not-found.
    EXPECT_EQ(h.fails("ssh_host_key_answer", {{"questionId", asked[0]}, {"trust", true}}),
              "Not found: Host key question not found (answered already or timed out): " + asked[0]);
}

TEST_F(SshCommandsTest, ArgumentsAreCheckedBeforeAnythingHappens) {
    // Byte 256 and cols -1 are rejected on the arguments. Session "x" does not exist, yet the
    // error is about the args, not about a missing session.
    std::string bad_byte = h.fails("ssh_send_input", {{"sessionId", "x"}, {"data", Json::array({104, 256})}});
    EXPECT_EQ(bad_byte.rfind("invalid args `data` for command `ssh_send_input`: ", 0), 0u) << bad_byte;
    std::string negative = h.fails("ssh_resize_terminal", {{"sessionId", "x"}, {"cols", -1}, {"rows", 10}});
    EXPECT_EQ(negative.rfind("invalid args `cols` for command `ssh_resize_terminal`: ", 0), 0u) << negative;
    EXPECT_EQ(h.fails("ssh_disconnect", Json::object()),
              "invalid args `sessionId` for command `ssh_disconnect`: command ssh_disconnect missing required key "
              "sessionId");
}

// Logging out ends the profile's sessions: each one reports a single status event. Later input
// then fails on the missing profile rather than the session.
TEST_F(SshCommandsTest, LoggingOutEndsTheProfilesSessions) {
    std::string id = h.ok("ssh_connect", {{"serverId", save_server({{"password", SshdServer::kPassword}})}});
    h.ok("logout");
    EXPECT_TRUE(test::eventually([&] { return test::status_events(h.sink, id) == 1; }));
    EXPECT_EQ(h.fails("ssh_send_input", {{"sessionId", id}, {"data", bytes_arg("x")}}),
              "Authentication error: No active profile");
}

}  // namespace
}  // namespace k5
