// ~/.ssh/config: our reader of its host subset (a table of files), and the import into the inventory.
#include "inventory/ssh_config.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/user_ssh_files.hpp"
#include "inventory_fixture.hpp"
#include "support/temp_dir.hpp"

namespace k5::test {
namespace {

// One host as "alias hostName user port identityFile proxyJump", "-" for none.
std::string describe(const SshConfigHost& h) {
    return h.alias + " " + h.host_name + " " + h.user.value_or("-") + " " + std::to_string(h.port) + " " +
           h.identity_file.value_or("-") + " " + h.proxy_jump.value_or("-");
}

TEST(SshConfigParser, TableOfFiles) {
    const std::string home = expand_home("~").string();
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> hosts;
        std::size_t warnings = 0;
    } cases[] = {
        {"plain block",
         "Host web\n  HostName 10.0.0.5\n  User deploy\n  Port 2222\n  IdentityFile ~/.ssh/web\n",
         {"web 10.0.0.5 deploy 2222 " + home + "/.ssh/web -"}},
        {"comments and blank lines",
         "# top comment\n\nHost db # trailing comment\n\t# indented comment\n  HostName db.lan\n",
         {"db db.lan - 22 - -"}},
        {"equals forms", "Host=a\nHostName=a.example\nPort = 2200\nUser= root\n", {"a a.example root 2200 - -"}},
        {"keywords in any case",
         "HOST b\n  hostname B.example\n  pOrT 23\n  USER Admin\n",
         {"b B.example Admin 23 - -"}},
        {"quoting", "Host \"q\"\n  IdentityFile \"/keys/my key\"\n  User 'o\\'k'\n", {"q q o'k 22 /keys/my key -"}},
        {"several hosts per line share the block", "Host x y\n  User u\n", {"x x u 22 - -", "y y u 22 - -"}},
        {"wildcards are skipped but apply, first value wins",
         "Host web\n  User first\nHost *\n  User second\n  Port 2022\nHost *.lan !bad.lan\n  ProxyJump bastion\n"
         "Host app.lan bad.lan\n",
         {"web web first 2022 - -", "app.lan app.lan second 2022 - bastion", "bad.lan bad.lan second 2022 - -"}},
        {"settings before any Host apply to all", "User everyone\nHost h\n", {"h h everyone 22 - -"}},
        {"%h in HostName, ProxyJump none", "Host n1\n  HostName %h.corp\n  ProxyJump none\n", {"n1 n1.corp - 22 - -"}},
        {"Include and Match are not followed",
         "Include other\nHost m\n  User u\nMatch host m\n  User v\n  Port 9\n",
         {"m m u 22 - -"},
         2},
        {"a bad port and an open quote are told", "Host p\n  Port 99999\n  User \"open\n", {"p p - 22 - -"}, 2},
        {"a host named twice keeps its first place", "Host a\n  User x\nHost b a\n", {"a a x 22 - -", "b b - 22 - -"}},
        {"CRLF line ends", "Host w\r\n  User u\r\n", {"w w u 22 - -"}},
        {"empty file", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SshConfig config = parse_ssh_config(c.text);
        std::vector<std::string> got;
        for (const auto& h : config.hosts) got.push_back(describe(h));
        EXPECT_EQ(got, c.hosts);
        EXPECT_EQ(config.warnings.size(), c.warnings);
    }
}

TEST(SshConfigParser, ProxyJumpHops) {
    auto hops = split_proxy_jump("bastion,ops@gw.example:2222,[::1]:23,ssh://r@x");
    ASSERT_EQ(hops.size(), 4u);
    EXPECT_EQ(hops[0].host, "bastion");
    EXPECT_FALSE(hops[0].user);
    EXPECT_FALSE(hops[0].port);
    EXPECT_EQ(*hops[1].user, "ops");
    EXPECT_EQ(hops[1].host, "gw.example");
    EXPECT_EQ(*hops[1].port, 2222);
    EXPECT_EQ(hops[2].host, "::1");
    EXPECT_EQ(*hops[2].port, 23);
    EXPECT_EQ(*hops[3].user, "r");
    EXPECT_EQ(hops[3].host, "x");
}

class SshConfigImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        open_profile(h, "import");
        std::ofstream(config()) << "Host bastion\n  HostName bastion.example\n  User jump\n"
                                << "Host app\n  HostName 10.0.0.9\n  User deploy\n  IdentityFile /keys/app\n"
                                << "  ProxyJump bastion\n  ServerAliveInterval 15\n"
                                << "Host deep\n  HostName 10.0.0.10\n  User d\n  ProxyJump bastion,gw@edge:2200\n"
                                << "Host *\n  Port 22\n";
    }
    std::string config() const { return (tmp / "config").string(); }
    Json server_named(const std::string& name) {
        for (const auto& s : h.ok("list_servers"))
            if (s["name"] == name) return s;
        return nullptr;
    }
    TempDir tmp;
    CommandHarness h;
};

TEST_F(SshConfigImportTest, ListsHostsAndImportsChosenOnesWithTheirJumpHostsOnce) {
    Json listed = h.ok("ssh_config_hosts", {{"path", config()}});
    EXPECT_EQ(listed["path"], config());
    ASSERT_EQ(listed["hosts"].size(), 3u);
    EXPECT_EQ(listed["hosts"][1], Json({{"alias", "app"},
                                        {"hostName", "10.0.0.9"},
                                        {"user", "deploy"},
                                        {"port", 22},
                                        {"identityFile", "/keys/app"},
                                        {"proxyJump", "bastion"},
                                        {"saved", false}}));

    std::string folder = create_folder(h, "From ssh config");
    Json first = h.ok("ssh_config_import", {{"path", config()}, {"aliases", {"app", "deep"}}, {"folderId", folder}});
    // app, bastion (brought along once), deep, and the "gw@edge:2200" hop.
    EXPECT_EQ(first["imported"].size(), 4u);
    EXPECT_EQ(first["skipped"], Json::array());
    Json bastion = server_named("bastion"), app = server_named("app"), deep = server_named("deep"),
         edge = server_named("edge");
    ASSERT_FALSE(bastion.is_null() || app.is_null() || deep.is_null() || edge.is_null());
    EXPECT_EQ(app["authType"], "keyFile");
    EXPECT_EQ(app["keyPath"], "/keys/app");
    EXPECT_EQ(app["keepAliveInterval"], 15);
    EXPECT_EQ(app["jumpServerId"], bastion["id"]);
    EXPECT_EQ(app["folderId"], folder);
    EXPECT_EQ(bastion["authType"], "agent");
    EXPECT_TRUE(bastion["jumpServerId"].is_null());
    EXPECT_EQ(edge["username"], "gw");
    EXPECT_EQ(edge["port"], 2200);
    EXPECT_EQ(edge["jumpServerId"], bastion["id"]);
    EXPECT_EQ(deep["jumpServerId"], edge["id"]);

    // A second import adds nothing: the same host, port and user is already saved.
    Json second = h.ok("ssh_config_import", {{"path", config()}, {"aliases", {"app", "bastion", "deep"}}});
    EXPECT_EQ(second["imported"], Json::array());
    EXPECT_EQ(second["skipped"], Json({"app", "bastion", "deep"}));
    EXPECT_EQ(h.ok("list_servers").size(), 4u);
    EXPECT_EQ(h.ok("ssh_config_hosts", {{"path", config()}})["hosts"][0]["saved"], true);

    // Bad input changes nothing.
    EXPECT_EQ(h.fails("ssh_config_import", {{"path", config()}, {"aliases", {"bastion", "nosuch"}}}),
              "Not found: Host not found in the SSH config: nosuch");
    EXPECT_EQ(h.fails("ssh_config_import", {{"path", config()}, {"aliases", {"app"}}, {"folderId", "missing"}}),
              "Not found: Folder not found: missing");
    EXPECT_EQ(
        h.fails("ssh_config_hosts", {{"path", (tmp / "absent").string()}}).rfind("Not found: SSH config file ", 0), 0u);
    EXPECT_EQ(h.ok("list_servers").size(), 4u);
}

TEST(SshSetupCommands, AnswerProfileIsLockedWhileLocked) {
    CommandHarness h;
    h.ok("create_profile", {{"displayName", "locked"}, {"password", kPassword}, {"migrateLegacy", false}});
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"ssh_config_hosts", Json::object()},
             {"ssh_config_import", {{"aliases", Json::array()}}},
             {"ssh_default_key_file", Json::object()},
             {"ssh_key_passphrase", {{"serverId", "s"}, {"passphrase", "p"}}},
         })
        EXPECT_EQ(h.fails(name, args), "Authentication error: Profile is locked") << name;
}

TEST_F(SshConfigImportTest, LoginSettingsAreStoredAndChecked) {
    std::string bastion = create_server(h, "b", {{"authType", "agent"}});
    Json created = h.ok("create_server", {{"server", server_input("t", {{"authType", "keyFile"},
                                                                        {"keyPath", "~/.ssh/id_ed25519"},
                                                                        {"keepAliveInterval", 0},
                                                                        {"jumpServerId", bastion}})}});
    EXPECT_EQ(created["authType"], "keyFile");
    EXPECT_EQ(created["keyPath"], "~/.ssh/id_ed25519");
    EXPECT_EQ(created["keepAliveInterval"], 0);
    EXPECT_EQ(created["jumpServerId"], bastion);
    EXPECT_EQ(created["agentForwarding"], false);
    EXPECT_EQ(h.fails("create_server", {{"server", server_input("x", {{"keepAliveInterval", 86401}})}}),
              "Invalid input: Keep-alive interval must be between 0 and 86400 seconds");
    EXPECT_EQ(h.fails("update_server", {{"id", bastion}, {"server", server_input("b", {{"jumpServerId", bastion}})}}),
              "Invalid input: A server cannot be its own jump host");
    EXPECT_EQ(h.ok("list_servers").size(), 2u);
}

}  // namespace
}  // namespace k5::test
