/*
 * Checks set_servers_login, which gives several servers one login method in a single call. The
 * fixture opens a fresh profile in SetUp. It wraps the command in login for calls that must
 * succeed and in refused for the error text of calls that must fail. It also writes to the
 * database directly to mark a key passphrase as remembered. One test takes two servers through
 * agent, key file and password in turn and checks which secrets survive each switch; the other
 * checks that every refusal leaves all servers as they were.
 */
#include <gtest/gtest.h>

#include "inventory_fixture.hpp"

namespace k5::test {
namespace {

class BulkLogin : public ::testing::Test {
protected:
    void SetUp() override { open_profile(h, "bulk login"); }

    // keyPath defaults to JSON null, so methods without a key file send it as null instead of
    // leaving it out.
    Json login(const std::vector<std::string>& ids, const std::string& method, const Json& key_path = nullptr) {
        return h.ok("set_servers_login", {{"serverIds", ids}, {"authType", method}, {"keyPath", key_path}});
    }
    std::string refused(const std::vector<std::string>& ids, const std::string& method,
                        const Json& key_path = nullptr) {
        return h.fails("set_servers_login", {{"serverIds", ids}, {"authType", method}, {"keyPath", key_path}});
    }
    void remember_passphrase(const std::string& id) {
        // Any non-null value here makes the server report keyPassphraseRemembered; the checks
        // never read the byte itself.
        active_pool(h).execute("UPDATE servers SET encrypted_key_passphrase = x'00' WHERE id = ?", id);
    }

    CommandHarness h;
};

// Imported servers arrive without a login; one call gives them all the agent or a key file, and their saved
// passwords stay so that switching back needs no typing.
TEST_F(BulkLogin, SetsTheMethodOnEveryServerAndKeepsTheirSecrets) {
    const std::string a = create_server(h, "a", {{"password", "kept"}});
    const std::string b = create_server(h, "b", {{"authType", "keyFile"}, {"keyPath", "/keys/old"}});
    const std::string untouched = create_server(h, "c");
    // b starts on a key file with a remembered passphrase. untouched is left out of every call and
    // must keep the default password method.
    remember_passphrase(b);

    // Moving to the agent drops b's key path and, with it, the passphrase, while a's saved
    // password stays.
    Json agent = login({a, b}, "agent");
    ASSERT_EQ(agent.size(), 2u);
    for (const Json& s : agent) {
        EXPECT_EQ(s["authType"], "agent");
        EXPECT_TRUE(s["keyPath"].is_null());
        EXPECT_EQ(s["keyPassphraseRemembered"], false) << "the passphrase went with its key file";
    }
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", a}}), Json({{"password", "kept"}}));
    EXPECT_EQ(h.ok("get_server", {{"id", untouched}})["authType"], "password");

    Json key = login({a, b}, "keyFile", "~/.ssh/id_ed25519");
    EXPECT_EQ(key[0]["keyPath"], "~/.ssh/id_ed25519");
    remember_passphrase(a);
    // Setting the same key file again keeps the passphrase that remember_passphrase(a) just
    // marked.
    EXPECT_EQ(login({a}, "keyFile", "~/.ssh/id_ed25519")[0]["keyPassphraseRemembered"], true)
        << "the same key file keeps its passphrase";
    EXPECT_EQ(login({a}, "password")[0]["authType"], "password");
    // After agent and then key file, a is back on password with its original password, so neither
    // switch erased it.
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", a}}), Json({{"password", "kept"}}));
}

// A call that cannot apply to every server changes none of them.
TEST_F(BulkLogin, RefusesAllOrNothing) {
    const std::string ssh = create_server(h, "ssh");
    const std::string ftp = create_server(h, "files", {{"protocol", "ftp"}});
    const std::string telnet = create_server(h, "switch", {{"protocol", "telnet"}, {"port", 23}});
    const std::string serial =
        create_server(h, "console", {{"protocol", "serial"}, {"serial", {{"device", "/dev/ttyS0"}}}});
    // In each mixed case the SSH server comes first and would be accepted on its own, so the
    // refusal shows the whole call is checked before any server changes. An unknown id is reported
    // as not found.
    const struct {
        std::vector<std::string> ids;
        std::string method;
        Json key_path;
        std::string error;
    } cases[] = {
        {{}, "agent", nullptr, "Invalid input: Choose at least one server"},
        {{ssh}, "keyFile", nullptr, "Invalid input: Key file is required"},
        {{ssh}, "keyFile", "", "Invalid input: Key file is required"},
        {{ssh},
         "privateKey",
         nullptr,
         "Invalid input: A pasted private key belongs to one server: choose a key file instead"},
        {{ssh, ftp}, "agent", nullptr, "Invalid input: files is an FTP server: it logs in with a password only"},
        {{ssh, telnet},
         "password",
         nullptr,
         "Invalid input: switch is a telnet server: its login is typed in its terminal"},
        {{ssh, serial}, "agent", nullptr, "Invalid input: console is a serial line: it has no login to set"},
        {{ssh, "missing"}, "agent", nullptr, "Not found: Server not found: missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(refused(c.ids, c.method, c.key_path), c.error) << c.method;
    EXPECT_EQ(h.ok("get_server", {{"id", ssh}})["authType"], "password") << "nothing was half applied";
    // A password is the one method an FTP server accepts, so the same mix that was refused with
    // agent now succeeds for both servers.
    EXPECT_EQ(login({ssh, ftp}, "password").size(), 2u) << "FTP takes a password";
}

}  // namespace
}  // namespace k5::test
