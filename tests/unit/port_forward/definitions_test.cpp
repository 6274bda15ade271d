// The forward definitions through the real dispatcher: records, order, and the texts of each refusal.
#include <gtest/gtest.h>

#include <regex>

#include "core/ids.hpp"
#include "support/command_harness.hpp"
#include "support/sync_test_servers.hpp"
#include "unit/inventory/inventory_fixture.hpp"
#include "unit/port_forward/tcp_peers.hpp"

namespace k5 {
namespace {

// Builds one definition in object form; only the name, type and local port vary, while the remote
// end and flags stay fixed.
Json input(const std::string& name, const std::string& type = "local-to-remote", int local_port = 8080) {
    return {{"name", name},       {"type", type},       {"localPort", local_port}, {"remoteHost", "db.internal"},
            {"remotePort", 5432}, {"autoStart", false}, {"autoReconnect", true}};
}

class PortForwardDefinitionsTest : public ::testing::Test {
protected:
    // The profile id is kept so the lock test can load the same profile again.
    void SetUp() override { profile_id = test::open_profile(h, "forwards"); }
    Json create(const Json& in) {
        // Create requires a sessionId; these tests always pass "s".
        return h.ok("port_forward_create", {{"sessionId", "s"}, {"serverId", server}, {"input", in}});
    }
    Json list() { return h.ok("port_forward_list", {{"serverId", server}}); }

    test::CommandHarness h;
    std::string profile_id;
    // Each fixture gets a fresh server id, so its forward list starts empty.
    std::string server = new_uuid_v4();
};

TEST_F(PortForwardDefinitionsTest, ACreatedForwardHasAllThirteenKeysInOrder) {
    EXPECT_EQ(list(), Json::array());
    Json f = create(input("db"));
    std::vector<std::string> keys;
    // Keys are read in stored order, so the check below covers their order as well as their
    // presence.
    for (auto it = f.begin(); it != f.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "type", "localPort", "remoteHost", "remotePort", "status",
                                              "autoStart", "autoReconnect", "bytesTransferred", "errorMessage",
                                              "createdAt", "serverId"}));
    // A version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(f["id"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // createdAt is UTC with an explicit +00:00 offset and an optional fraction of 3, 6 or 9
    // digits.
    EXPECT_TRUE(std::regex_match(f["createdAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
    EXPECT_EQ(f["status"], "stopped");
    EXPECT_EQ(f["bytesTransferred"], 0);
    EXPECT_TRUE(f["errorMessage"].is_null());
    EXPECT_EQ(f["serverId"], server);
    EXPECT_EQ(f["autoReconnect"], true);
    EXPECT_EQ(list(), Json::array({f}));
    // A different server's list is empty.
    EXPECT_EQ(h.ok("port_forward_list", {{"serverId", new_uuid_v4()}}), Json::array());
}

TEST_F(PortForwardDefinitionsTest, UpdateKeepsIdPositionAndCreationTime) {
    Json a = create(input("a"));
    Json b = create(input("b", "remote-to-local", 8081));
    // The array form of the input, and any other text as type: stored as given.
    Json changed = Json::array({"a2", "socks", 9000, "other", 22, true, false});
    EXPECT_EQ(h.ok("port_forward_update", {{"serverId", server}, {"forwardId", a["id"]}, {"input", changed}}),
              Json(nullptr));
    Json l = list();
    ASSERT_EQ(l.size(), 2u);
    // The updated forward keeps its first place, its id and its createdAt, while b stays exactly
    // as created.
    EXPECT_EQ(l[0]["id"], a["id"]);
    EXPECT_EQ(l[0]["createdAt"], a["createdAt"]);
    EXPECT_EQ(l[0]["name"], "a2");
    EXPECT_EQ(l[0]["type"], "socks");
    EXPECT_EQ(l[0]["localPort"], 9000);
    EXPECT_EQ(l[0]["autoStart"], true);
    EXPECT_EQ(l[1], b);
}

TEST_F(PortForwardDefinitionsTest, StopAndDeleteOfStoppedForwards) {
    Json a = create(input("a"));
    Json b = create(input("b"));
    // Stopping a forward that is already stopped succeeds and leaves it stopped.
    EXPECT_EQ(h.ok("port_forward_stop", {{"serverId", server}, {"forwardId", a["id"]}}), Json(nullptr));
    EXPECT_EQ(list()[0]["status"], "stopped");
    // An id not in an existing list is no error for delete.
    EXPECT_EQ(h.ok("port_forward_delete", {{"serverId", server}, {"forwardId", "nope"}}), Json(nullptr));
    EXPECT_EQ(h.ok("port_forward_delete", {{"serverId", server}, {"forwardId", a["id"]}}), Json(nullptr));
    EXPECT_EQ(list(), Json::array({b}));
    EXPECT_EQ(h.ok("port_forward_delete", {{"serverId", server}, {"forwardId", b["id"]}}), Json(nullptr));
    EXPECT_EQ(list(), Json::array());  // the list stays, empty
    // Deleting the same id again is still no error.
    EXPECT_EQ(h.ok("port_forward_delete", {{"serverId", server}, {"forwardId", b["id"]}}), Json(nullptr));
}

TEST_F(PortForwardDefinitionsTest, Refusals) {
    Json a = create(input("a"));
    std::string other = new_uuid_v4();
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // A forward asked for under another server is not found. Start on an unknown server fails with
    // "Server not found" instead, and the argument cases fail on the port range, the missing
    // sessionId and the missing type.
    const Case cases[] = {
        {"port_forward_update",
         {{"serverId", other}, {"forwardId", a["id"]}, {"input", input("x")}},
         "Port forward not found"},
        {"port_forward_update",
         {{"serverId", server}, {"forwardId", "nope"}, {"input", input("x")}},
         "Port forward not found"},
        {"port_forward_stop", {{"serverId", other}, {"forwardId", a["id"]}}, "Port forward not found"},
        {"port_forward_stop", {{"serverId", server}, {"forwardId", "nope"}}, "Port forward not found"},
        {"port_forward_delete", {{"serverId", other}, {"forwardId", a["id"]}}, "Port forward not found"},
        {"port_forward_start", {{"sessionId", "s"}, {"serverId", other}, {"forwardId", a["id"]}}, "Server not found"},
        {"port_forward_start",
         {{"sessionId", "s"}, {"serverId", server}, {"forwardId", "nope"}},
         "Port forward not found"},
        {"port_forward_create",
         {{"sessionId", "s"}, {"serverId", server}, {"input", input("x", "dynamic", 70000)}},
         "invalid args `input` for command `port_forward_create`: invalid value: integer `70000`, expected u16"},
        {"port_forward_create",
         {{"serverId", server}, {"input", input("x")}},
         "invalid args `sessionId` for command `port_forward_create`: command port_forward_create missing required "
         "key sessionId"},
        {"port_forward_create",
         {{"sessionId", "s"}, {"serverId", server}, {"input", {{"name", "x"}}}},
         "invalid args `input` for command `port_forward_create`: missing field `type`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + (" " + c.args.dump()));
        EXPECT_EQ(h.fails(c.command, c.args), c.error);
    }
    // The list is compared after all refusals, so none of them may leave a change behind.
    EXPECT_EQ(list(), Json::array({a}));  // no refusal changed anything
}

TEST_F(PortForwardDefinitionsTest, StartsThatFailBeforeListening) {
    // The socket holds a port open, so a forward binding to that port must fail.
    UniqueFd busy = test::listening_socket(1);
    std::uint16_t busy_port = test::port_of(busy.get());
    Json dynamic = create(input("socks5", "dynamic", busy_port));
    Json socks = create(input("socks4", "socks"));
    auto start = [&](const Json& f) {
        return h.fails("port_forward_start", {{"sessionId", "s"}, {"serverId", server}, {"forwardId", f["id"]}});
    };
    // The SOCKS listener binds like the others.
    EXPECT_EQ(start(dynamic),
              "Failed to bind to 127.0.0.1:" + std::to_string(busy_port) + ": Address already in use (os error 98)");
    // The socks type is refused without any attempt to listen.
    EXPECT_EQ(start(socks), "Unsupported forward type: socks");
    Json l = list();
    // Both failed starts leave the status at "error", and the refusal text is kept as
    // errorMessage.
    EXPECT_EQ(l[0]["status"], "error");
    EXPECT_EQ(l[1]["status"], "error");
    EXPECT_EQ(l[1]["errorMessage"], "Unsupported forward type: socks");

    // Stopping clears the last failure.
    h.ok("port_forward_stop", {{"serverId", server}, {"forwardId", socks["id"]}});
    // After the stop, the record equals the one first created: stopped, with a null errorMessage.
    EXPECT_EQ(list()[1], socks);
}

// Forwards are the profile's data: while it is locked none is listed, made, changed, started or stopped.
TEST_F(PortForwardDefinitionsTest, ALockedProfileAnswersEveryForwardCommandWithTheLock) {
    Json a = create(input("a", "remote-to-local", 8080));
    // Logging out and loading the profile again leaves it loaded but locked.
    h.ok("logout");
    h.ok("load_profile", {{"id", profile_id}});
    const Json forward = {{"serverId", server}, {"forwardId", a["id"]}};
    const std::pair<const char*, Json> calls[] = {
        {"port_forward_list", {{"serverId", server}}},
        {"port_forward_create", {{"sessionId", "s"}, {"serverId", server}, {"input", input("b")}}},
        {"port_forward_update", {{"serverId", server}, {"forwardId", a["id"]}, {"input", input("c")}}},
        {"port_forward_start", {{"sessionId", "s"}, {"serverId", server}, {"forwardId", a["id"]}}},
        {"port_forward_stop", forward},
        {"port_forward_delete", forward},
    };
    for (const auto& [command, args] : calls) {
        SCOPED_TRACE(command);
        EXPECT_EQ(h.fails(command, args), "Authentication error: Profile is locked");
    }
    // Authenticating unlocks the profile, and the forwards saved before the lock are there again.
    ASSERT_EQ(h.ok("authenticate", {{"password", test::kPassword}}), Json(true));
    EXPECT_EQ(list(), Json::array({a}));  // saved with the profile, untouched by the refusals
}

// Definitions are the profile's saved data: they outlive the process, in their order, with their changes.
TEST_F(PortForwardDefinitionsTest, SavedForwardsComeBackAfterARestart) {
    Json a = create(input("a"));
    Json b = create(input("b", "remote-to-local", 8081));
    Json c = create(input("c"));
    Json changed = input("b2", "remote-to-local", 9000);
    h.ok("port_forward_update", {{"serverId", server}, {"forwardId", b["id"]}, {"input", changed}});
    h.ok("port_forward_delete", {{"serverId", server}, {"forwardId", a["id"]}});
    // Deleting through another server's list touches nothing.
    std::string other_server = new_uuid_v4();
    Json other =
        h.ok("port_forward_create", {{"sessionId", "s"}, {"serverId", other_server}, {"input", input("other")}});
    // The other server's forward is unknown in this server's list, so deleting it here leaves it
    // in place.
    h.ok("port_forward_delete", {{"serverId", server}, {"forwardId", other["id"]}});
    Json expected = list();

    // A new harness over the same data folder stands in for a restart of the process.
    test::CommandHarness again(h.data_dir());
    again.ok("load_profile", {{"id", profile_id}});
    ASSERT_EQ(again.ok("authenticate", {{"password", test::kPassword}}), Json(true));
    EXPECT_EQ(again.ok("port_forward_list", {{"serverId", server}}), expected);
    EXPECT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0]["name"], "b2");
    EXPECT_EQ(expected[0]["localPort"], 9000);
    EXPECT_EQ(expected[1]["id"], c["id"]);
    EXPECT_EQ(again.ok("port_forward_list", {{"serverId", other_server}}), Json::array({other}));
}

// Forwards a sync brings from another machine show at once, without a new login: a new one appears, one
// deleted there goes, and one changed there while it listens here stops instead of listening on what the
// list no longer shows.
TEST_F(PortForwardDefinitionsTest, ForwardsSyncedFromAnotherMachineShowWithoutANewLogin) {
    // Skips the test when no WebDAV peer can be run.
    K5_REQUIRE_PEER(test::WebDavTestServer::unavailable_reason());
    test::WebDavTestServer webdav;
    const Json backend = {{"kind", "webdav"},
                          {"url", webdav.url()},
                          {"user", test::WebDavTestServer::kUser},
                          {"secret", test::WebDavTestServer::kPassword}};
    // Sync is enabled here, and the other harness joins with the returned key as a second machine.
    const std::string key = h.ok("sync_enable", {{"backend", backend}})["key"];
    test::CommandHarness other;
    test::open_profile(other, "other machine");
    other.ok("sync_join", {{"backend", backend}, {"key", key}});
    // Each forward is listed as "name:status" to show both its place and its state.
    auto listed_there = [&] {
        std::vector<std::string> names;
        for (const auto& f : other.ok("port_forward_list", {{"serverId", server}}))
            names.push_back(f["name"].get<std::string>() + ":" + f["status"].get<std::string>());
        return names;
    };
    auto sync_both = [&] {
        h.ok("sync_now");
        other.ok("sync_now");
    };

    // Two free ports: the relay first uses old_port, and the synced change moves it to new_port.
    std::uint16_t old_port = test::unused_port(), new_port = test::unused_port();
    Json relay = input("relay", "remote-to-local", 1);
    relay["remotePort"] = old_port;
    const std::string relay_id = create(relay)["id"];
    Json gone = create(input("gone"));
    sync_both();
    EXPECT_EQ(listed_there(), (std::vector<std::string>{"relay:stopped", "gone:stopped"}));

    // The relay is started only on the other machine.
    other.ok("port_forward_start", {{"sessionId", "s"}, {"serverId", server}, {"forwardId", relay_id}});
    EXPECT_EQ(listed_there(), (std::vector<std::string>{"relay:active", "gone:stopped"}));
    relay["remotePort"] = new_port;
    h.ok("port_forward_update", {{"serverId", server}, {"forwardId", relay_id}, {"input", relay}});
    h.ok("port_forward_delete", {{"serverId", server}, {"forwardId", gone["id"]}});
    sync_both();
    // The changed relay shows as stopped, and the deleted forward is gone.
    EXPECT_EQ(listed_there(), std::vector<std::string>{"relay:stopped"});
    EXPECT_EQ(other.ok("port_forward_list", {{"serverId", server}})[0]["remotePort"], new_port);
    // A negative descriptor means nothing accepts connections on old_port anymore.
    EXPECT_LT(test::connect_to(old_port).get(), 0);
}

}  // namespace
}  // namespace k5
