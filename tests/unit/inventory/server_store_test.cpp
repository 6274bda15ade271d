/*
 * Drives the server store through the dispatcher: creating, reading, updating and deleting
 * servers, the credentials read back from their ciphertexts, refused arguments and table
 * constraints, colours, labels and schemes on servers and folders, and the gate on an open,
 * unlocked profile. The fixture opens and unlocks a profile before each ServerStore test, and the
 * gate test builds its own. Some checks read the servers table through the active profile's pool
 * to compare the stored password ciphertext, and one reaches the ServerManager behind the commands
 * to see the decoded Server and its clear credentials.
 */
#include <gtest/gtest.h>

#include "commands/profile_services.hpp"
#include "inventory/server_manager.hpp"
#include "inventory_fixture.hpp"

namespace k5::test {
namespace {

// Reads the encrypted_password column straight from the table, as an optional so a NULL column can
// be told apart from a stored ciphertext.
std::optional<db::Blob> stored_password(CommandHarness& h, const std::string& id) {
    return active_pool(h).query_scalar<std::optional<db::Blob>>("SELECT encrypted_password FROM servers WHERE id = ?",
                                                                id);
}

class ServerStore : public ::testing::Test {
protected:
    void SetUp() override { open_profile(h, "servers"); }
    CommandHarness h;
};

// One server goes through every stage, and each step checks both the answer and what was kept.
TEST_F(ServerStore, CreateReadUpdateDelete) {
    Json created = h.ok("create_server", {{"server", server_input("web", {{"password", "s3cret"}, {"port", 65535}})}});
    std::vector<std::string> keys;
    for (const auto& [k, v] : created.items()) keys.push_back(k);
    // The record carries these 21 keys in this order, including those left at their defaults such
    // as x11Forwarding and serial.
    EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                              "name",
                                              "host",
                                              "port",
                                              "username",
                                              "authType",
                                              "protocol",
                                              "usePassiveMode",
                                              "folderId",
                                              "createdAt",
                                              "updatedAt",
                                              "keyPath",
                                              "agentForwarding",
                                              "keepAliveInterval",
                                              "jumpServerId",
                                              "x11Forwarding",
                                              "keyPassphraseRemembered",
                                              "color",
                                              "label",
                                              "terminalScheme",
                                              "serial"}));
    EXPECT_EQ(created["x11Forwarding"], "off");
    EXPECT_TRUE(created["serial"].is_null());
    const std::string id = created["id"];
    // A 36-character id made by the store, not by the caller.
    EXPECT_EQ(id.size(), 36u);
    // 65535, the top of the port range, is kept as given.
    EXPECT_EQ(created["port"], 65535);
    EXPECT_TRUE(created["usePassiveMode"].is_null()) << "absent passive mode stays NULL, the column default unused";
    EXPECT_TRUE(created["folderId"].is_null());
    EXPECT_EQ(h.ok("get_server", {{"id", id}}), created);
    // Only the credential that was given comes back, decrypted.
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", id}}), Json({{"password", "s3cret"}}));

    // An update without a password keeps the stored ciphertext byte for byte; every other column follows the input.
    const auto before = stored_password(h, id);
    // The later byte comparisons rely on the password having been stored as a ciphertext.
    ASSERT_TRUE(before);
    std::string folder = create_folder(h, "Prod");
    // The move comes first so the update below can show that leaving out folderId clears it.
    h.ok("move_server_to_folder", {{"serverId", id}, {"folderId", folder}});
    Json updated = h.ok(
        "update_server",
        {{"id", id},
         {"server", server_input("web-2", {{"port", 0}, {"usePassiveMode", false}, {"x11Forwarding", "untrusted"}})}});
    EXPECT_EQ(updated["x11Forwarding"], "untrusted");
    // Equal bytes mean an update without a password does not re-encrypt the stored one.
    EXPECT_EQ(stored_password(h, id), before);
    EXPECT_EQ(updated["name"], "web-2");
    // Port 0 is accepted here, as it is by the decoder.
    EXPECT_EQ(updated["port"], 0);
    EXPECT_EQ(updated["usePassiveMode"], false);
    EXPECT_TRUE(updated["folderId"].is_null()) << "an update without folderId moves the server to the root";
    // createdAt survives the update even though every other column is rewritten.
    EXPECT_EQ(updated["createdAt"], created["createdAt"]);

    // An empty password is a password: it replaces the stored one and reads back empty.
    h.ok("update_server", {{"id", id}, {"server", server_input("web-2", {{"password", ""}})}});
    EXPECT_NE(stored_password(h, id), before);
    // 28 bytes shows an empty password is stored as a ciphertext, not as NULL.
    EXPECT_EQ(stored_password(h, id)->size(), 28u);
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", id}}), Json({{"password", ""}}));

    EXPECT_TRUE(h.ok("delete_server", {{"id", id}}).is_null());
    // A second delete of the same id is a not-found error, not a quiet success.
    EXPECT_EQ(h.fails("delete_server", {{"id", id}}), "Not found: Server not found: " + id);
    EXPECT_EQ(h.fails("get_server", {{"id", id}}), "Not found: Server not found: " + id);
    // Not found is reported even when the input carries a password to store.
    EXPECT_EQ(h.fails("update_server", {{"id", id}, {"server", server_input("x", {{"password", "p"}})}}),
              "Not found: Server not found: " + id);
    EXPECT_EQ(h.ok("list_servers"), Json::array());
}

// Names sort by byte value, so "Zeta" with uppercase 'Z' comes before the lowercase names.
TEST_F(ServerStore, ListsByteOrderOfNames) {
    for (const char* name : {"alpha", "Zeta", "beta"}) create_server(h, name);
    std::vector<std::string> names;
    for (const auto& s : h.ok("list_servers")) names.push_back(s["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "beta"}));
}

// The answer holds just the credentials stored, whatever authType says: a password server may also
// carry a key, and non-ASCII text comes back unchanged.
TEST_F(ServerStore, CredentialsAnswerOnlyWhatIsStored) {
    struct Case {
        Json extra;
        Json answer;
    } cases[] = {
        {Json::object(), Json::object()},
        {{{"authType", "privateKey"}, {"privateKey", "-----BEGIN KEY-----\nabc\n"}},
         {{"privateKey", "-----BEGIN KEY-----\nabc\n"}}},
        {{{"password", "pw ü"}, {"privateKey", "k"}}, {{"password", "pw ü"}, {"privateKey", "k"}}},
    };
    for (const auto& c : cases) {
        // Every case makes another server named "s", so duplicate names are allowed.
        std::string id = create_server(h, "s", c.extra);
        EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", id}}), c.answer) << c.extra.dump();
    }
    EXPECT_EQ(h.fails("get_server_credentials", {{"serverId", "nope"}}), "Not found: Server not found: nope");
}

// Goes past the dispatcher to the active profile's ServerManager to see the typed Server and the
// decrypted credentials that connection code uses.
TEST_F(ServerStore, ConnectionCodeReadsServerAndClearCredentials) {
    std::string id = create_server(h, "db", {{"password", "pw"}, {"protocol", "ftp"}, {"usePassiveMode", true}});
    const ServerManager& manager = *services_of(*h.state->active_profile->get()).server_manager;
    Server s = manager.get_server(id);
    EXPECT_EQ(s.protocol, "ftp");
    EXPECT_EQ(s.use_passive_mode, true);
    ServerCredentials c = manager.get_credentials(id);
    ASSERT_TRUE(c.password);
    // The clear password is read through view(), not as a plain string.
    EXPECT_EQ(c.password->view(), "pw");
    EXPECT_FALSE(c.private_key);
}

// Decoding failures carry a prefix naming the argument and command, then the decoder's own detail.
// authType and x11Forwarding are matched case for case, and the port must be an integer that fits
// u16, so 22.0 is refused as floating point although its value fits.
TEST_F(ServerStore, RefusedArgumentsWriteNothing) {
    struct Case {
        Json extra;
        std::string detail;
    } cases[] = {
        {{{"authType", "key"}}, "unknown variant `key`, expected one of `password`, `privateKey`, `agent`, `keyFile`"},
        {{{"authType", "Password"}},
         "unknown variant `Password`, expected one of `password`, `privateKey`, `agent`, `keyFile`"},
        {{{"port", 70000}}, "invalid value: integer `70000`, expected u16"},
        {{{"x11Forwarding", "yes"}}, "unknown variant `yes`, expected one of `off`, `untrusted`, `trusted`"},
        {{{"port", -1}}, "invalid value: integer `-1`, expected u16"},
        {{{"port", 22.0}}, "invalid type: floating point `22.0`, expected u16"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.fails("create_server", {{"server", server_input("x", c.extra)}}),
                  "invalid args `server` for command `create_server`: " + c.detail);
    Json missing = server_input("x");
    missing.erase("host");
    missing.erase("username");
    // Host and username are both missing, but only the first missing field is reported.
    EXPECT_EQ(h.fails("create_server", {{"server", missing}}),
              "invalid args `server` for command `create_server`: missing field `host`");
    // A missing top-level key is worded differently from a missing field inside server.
    EXPECT_EQ(h.fails("get_server", Json::object()),
              "invalid args `id` for command `get_server`: command get_server missing required key id");
    // None of the refused calls wrote a row.
    EXPECT_EQ(h.ok("list_servers"), Json::array());
}

// A colour, a label and a terminal scheme per server and per folder: kept as given, an empty one is none, and
// anything else is refused before a row is written.
TEST_F(ServerStore, ColoursLabelsAndSchemesOfServersAndFolders) {
    // answer is either the three marks expected back, with null for none, or the error text every
    // writer must give.
    struct Case {
        Json marks;
        Json answer;  // {color, label, terminalScheme}, or the error text
    } cases[] = {
        {{{"color", "#a1B2c3"}, {"label", "PROD"}}, {"#a1B2c3", "PROD", nullptr}},
        {{{"label", "Ünïcödé-16-chars"}}, {nullptr, "Ünïcödé-16-chars", nullptr}},
        {{{"color", ""}, {"label", ""}, {"terminalScheme", ""}}, {nullptr, nullptr, nullptr}},
        {Json::object(), {nullptr, nullptr, nullptr}},
        {{{"terminalScheme", "Solarized Dark"}}, {nullptr, nullptr, "Solarized Dark"}},
        {{{"terminalScheme", std::string(64, 's')}}, {nullptr, nullptr, std::string(64, 's')}},
        {{{"color", "red"}}, "Invalid input: A colour is written #rrggbb"},
        {{{"color", "#12345g"}}, "Invalid input: A colour is written #rrggbb"},
        {{{"label", "seventeen chars!!"}}, "Invalid input: A label is at most 16 characters on one line"},
        {{{"label", "two\nlines"}}, "Invalid input: A label is at most 16 characters on one line"},
        {{{"terminalScheme", std::string(65, 's')}},
         "Invalid input: A scheme name is at most 64 characters on one line"},
        {{{"terminalScheme", "a\tb"}}, "Invalid input: A scheme name is at most 64 characters on one line"},
    };
    const auto marks_of = [](const Json& record) {
        return Json::array({record["color"], record["label"], record["terminalScheme"]});
    };
    const std::string folder = create_folder(h, "Prod");
    // The target of every refused update; its colour is checked at the end.
    const std::string kept = create_server(h, "kept", {{"color", "#000000"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marks.dump());
        // A refused mark must give the same text from create_server, update_server and
        // set_folder_marks.
        if (c.answer.is_string()) {
            EXPECT_EQ(h.fails("create_server", {{"server", server_input("x", c.marks)}}), c.answer);
            EXPECT_EQ(h.fails("update_server", {{"id", kept}, {"server", server_input("kept", c.marks)}}), c.answer);
            Json args = c.marks;
            args["id"] = folder;
            // set_folder_marks takes the marks at the top level, next to the folder id.
            EXPECT_EQ(h.fails("set_folder_marks", args), c.answer);
            continue;
        }
        Json server = h.ok("create_server", {{"server", server_input("s", c.marks)}});
        EXPECT_EQ(marks_of(server), c.answer);
        Json args = c.marks;
        args["id"] = folder;
        // The same folder is rewritten each round; since the second case follows the first with
        // label only, a mark left out is cleared on the folder, not kept.
        h.ok("set_folder_marks", args);
        Json stored = h.ok("get_folder", {{"id", folder}});
        EXPECT_EQ(marks_of(stored), c.answer);
        // Deleting the case's server keeps the store to the kept server between rounds.
        h.ok("delete_server", {{"id", server["id"]}});
    }
    EXPECT_EQ(h.ok("get_server", {{"id", kept}})["color"], "#000000") << "a refused update wrote nothing";
    EXPECT_EQ(h.fails("set_folder_marks", {{"id", "nope"}}), "Not found: Folder not found: nope");
}

// Values that pass decoding but break a table rule surface as the database's own error: "sftp"
// fails a CHECK constraint and an unknown folderId fails the foreign key.
TEST_F(ServerStore, TableConstraintsAreDatabaseErrors) {
    EXPECT_EQ(h.fails("create_server", {{"server", server_input("x", {{"protocol", "sftp"}})}})
                  .rfind("Database error: error returned from database: (code: 275) CHECK constraint failed", 0),
              0u);
    EXPECT_EQ(h.fails("create_server", {{"server", server_input("x", {{"folderId", "missing"}})}}),
              "Database error: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    EXPECT_EQ(h.ok("list_servers"), Json::array());
}

// A locked profile and no active profile give different messages, and each store command answers
// with the same one for its state.
TEST(ServerStoreGate, NeedsAnOpenUnlockedProfile) {
    CommandHarness h;
    std::string profile = open_profile(h, "gate");
    std::string id = create_server(h, "web");
    // Built while the profile is unlocked so the id exists, each entry is a pair of command name
    // and arguments.
    const Json calls[] = {
        {"create_server", {{"server", server_input("x")}}},
        {"list_servers", Json::object()},
        {"get_server", {{"id", id}}},
        {"update_server", {{"id", id}, {"server", server_input("x")}}},
        {"delete_server", {{"id", id}}},
        {"get_server_credentials", {{"serverId", id}}},
        {"set_servers_login", {{"serverIds", {id}}, {"authType", "agent"}}},
    };
    h.ok("load_profile", {{"id", profile}});
    for (const auto& c : calls) EXPECT_EQ(h.fails(c[0], c[1]), "Authentication error: Profile is locked") << c[0];
    // After logout no profile is active, so the message changes.
    h.ok("logout");
    for (const auto& c : calls) EXPECT_EQ(h.fails(c[0], c[1]), "Authentication error: No active profile") << c[0];
}

}  // namespace
}  // namespace k5::test
