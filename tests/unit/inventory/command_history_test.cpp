// Commands typed in a server's terminals: kept only when on, newest first, once each, capped, cleared, apart
// per server, encrypted, and refused while the profile is locked.
#include <gtest/gtest.h>

#include "inventory_fixture.hpp"

namespace k5::test {
namespace {

// Fixture with an open profile, whose id is kept so it can be reloaded later, and two servers
// whose histories must stay apart.
class CommandHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        profile = open_profile(h, "history");
        web = create_server(h, "web");
        db = create_server(h, "db");
    }
    Json list(const std::string& server) { return h.ok("command_history_list", {{"serverId", server}}); }
    Json add(const std::string& server, const std::string& command) {
        return h.ok("command_history_add", {{"serverId", server}, {"command", command}});
    }
    // Also sets the per-server limit; 500 matches the default that the settings report.
    void turn_on(std::int64_t per_server = 500) {
        h.ok("save_command_history_settings", {{"enabled", true}, {"perServer", per_server}});
    }
    CommandHarness h;
    std::string profile, web, db;
};

// With history off, add answers false, no row is written and the list is empty.
TEST_F(CommandHistoryTest, IsOffByDefaultAndKeepsNothingThen) {
    EXPECT_EQ(h.ok("get_command_history_settings"), Json({{"enabled", false}, {"perServer", 500}}));
    EXPECT_EQ(add(web, "ls -la"), false);
    EXPECT_EQ(active_pool(h).query_scalar<std::int64_t>("SELECT COUNT(*) FROM command_history"), 0);
    EXPECT_EQ(list(web), Json::array());
}

TEST_F(CommandHistoryTest, KeepsNewestFirstOnceEachPerServerAndEncrypted) {
    turn_on();
    // The second "ls" moves to the front instead of being kept twice, so the list reads tail, ls,
    // cd.
    for (const char* c : {"ls", "cd /var/log", "ls", "tail -f syslog"}) EXPECT_EQ(add(web, c), true);
    add(db, "psql");
    EXPECT_EQ(list(web), Json({"tail -f syslog", "ls", "cd /var/log"}));
    EXPECT_EQ(list(db), Json({"psql"}));

    // Each command is stored as a blob; the check only asks that the plain text of a kept command
    // does not appear in it.
    for (const db::Row& r : active_pool(h).query("SELECT command FROM command_history")) {
        const auto sealed = r.get<db::Blob>("command");
        EXPECT_EQ(std::string(sealed.begin(), sealed.end()).find("syslog"), std::string::npos);
    }

    // Turned off, nothing is offered or kept; turned on again, what was kept is back.
    h.ok("save_command_history_settings", {{"enabled", false}});
    // Turning history off hides the kept commands without deleting them, and refuses new ones such
    // as whoami.
    EXPECT_EQ(list(web), Json::array());
    EXPECT_EQ(add(web, "whoami"), false);
    turn_on();
    EXPECT_EQ(list(web)[0], "tail -f syslog");

    // A server's history goes with it.
    h.ok("delete_server", {{"id", db}});
    // Deleting db removes its one row. The three rows left are web's distinct commands, since
    // whoami was never kept.
    EXPECT_EQ(active_pool(h).query_scalar<std::int64_t>("SELECT COUNT(*) FROM command_history"), 3);
}

// With a limit of 3, adding echo 1 to echo 5 keeps the newest three. Saving a limit of 2 drops
// echo 3 at once, before any new add.
TEST_F(CommandHistoryTest, KeepsAtMostTheLimitAndALowerLimitTrimsAtOnce) {
    turn_on(3);
    for (int i = 1; i <= 5; ++i) add(web, "echo " + std::to_string(i));
    EXPECT_EQ(list(web), Json({"echo 5", "echo 4", "echo 3"}));
    turn_on(2);
    EXPECT_EQ(list(web), Json({"echo 5", "echo 4"}));
    EXPECT_EQ(h.ok("get_command_history_settings"), Json({{"enabled", true}, {"perServer", 2}}));
}

// A clear with a server id empties only that server; a clear with no arguments empties every
// server.
TEST_F(CommandHistoryTest, ClearsOneServerOrAll) {
    turn_on();
    add(web, "uptime");
    add(db, "df -h");
    h.ok("command_history_clear", {{"serverId", web}});
    EXPECT_EQ(list(web), Json::array());
    EXPECT_EQ(list(db), Json({"df -h"}));
    h.ok("command_history_clear");
    EXPECT_EQ(list(db), Json::array());
}

TEST_F(CommandHistoryTest, RefusesBadInput) {
    turn_on();
    struct Case {
        const char* what;
        std::string command;
        Json args;
        std::string error;
    };
    // One message covers every malformed command: empty, more than one line, containing a control
    // character, or longer than 4096 bytes.
    const std::string one_line = "Invalid input: A command to keep is one line of 1 to 4096 bytes";
    const std::vector<Case> cases = {
        {"empty command", "", {}, one_line},
        {"two lines", "ls\nrm -rf /", {}, one_line},
        {"escape", "ls\x1b[A", {}, one_line},
        {"too long", std::string(4097, 'x'), {}, one_line},
        {"unknown server", "ls", {{"serverId", "nope"}}, "Not found: Server not found: nope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json args = {{"serverId", web}, {"command", c.command}};
        // Only the unknown-server case has object args; the others hold null, so their server
        // stays web.
        if (c.args.is_object()) args.update(c.args);
        EXPECT_EQ(h.fails("command_history_add", args), c.error);
    }
    // 4096 bytes is the largest accepted size, one byte under the refused 4097.
    EXPECT_EQ(add(web, std::string(4096, 'x')), true);
    // The limits 0 and 10001 fall just outside the allowed range of 1 to 10000.
    for (std::int64_t n : {0, 10001})
        EXPECT_EQ(h.fails("save_command_history_settings", {{"enabled", true}, {"perServer", n}}),
                  "Invalid input: A server's history keeps 1 to 10000 commands");
}

// Logging out and loading the profile again leaves it locked. Every history call, read or write,
// is then refused, and the kept command is listed again only after authenticating.
TEST_F(CommandHistoryTest, SurvivesReopeningAndIsRefusedWhileLocked) {
    turn_on();
    add(web, "systemctl status nginx");
    h.ok("logout");
    h.ok("load_profile", {{"id", profile}});
    const std::vector<std::pair<std::string, Json>> calls = {
        {"get_command_history_settings", Json::object()},
        {"save_command_history_settings", {{"enabled", false}}},
        {"command_history_list", {{"serverId", web}}},
        {"command_history_add", {{"serverId", web}, {"command", "ls"}}},
        {"command_history_clear", Json::object()},
    };
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(h.fails(name, args), "Authentication error: Profile is locked");
    }
    ASSERT_EQ(h.ok("authenticate", {{"password", kPassword}}), true);
    EXPECT_EQ(list(web), Json({"systemctl status nginx"}));
}

}  // namespace
}  // namespace k5::test
