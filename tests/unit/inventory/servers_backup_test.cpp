/*
 * Checks the servers backup: export_servers_backup writes every server of the active profile with
 * its stored ciphertexts, and import_servers_backup decrypts them with the current profile's key,
 * stores them again under new ids and reports each entry's failure on its own. The fixture makes
 * one profile holding a password server, a private-key server, a server without credentials and
 * one with an empty password. Tests read raw columns through the pool to compare with the
 * document. A document that fails to decode as a whole is refused before any entry is imported.
 */
#include <gtest/gtest.h>

#include <regex>

#include "inventory_fixture.hpp"

namespace k5::test {
namespace {

// Keys in the order the Json yields them, used to pin the document's key order.
std::vector<std::string> keys_of(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

Json names_of(const Json& servers) {
    Json out = Json::array();
    for (const auto& s : servers) out.push_back(s["name"]);
    return out;
}

// A profile holding a server of each kind of credential.
class ServersBackup : public ::testing::Test {
protected:
    // The four names sort as empty, key, none, web, which is the order the export uses and the
    // indexes below assume.
    void SetUp() override {
        profile_a = open_profile(h, "alpha");
        id["web"] = create_server(h, "web", {{"password", "pw"}});
        id["key"] = create_server(h, "key", {{"authType", "privateKey"}, {"privateKey", "KEY"}});
        id["none"] = create_server(h, "none", {{"protocol", "ftp"}, {"usePassiveMode", true}});
        id["empty"] = create_server(h, "empty", {{"password", ""}});
    }
    // The column name is pasted into the SQL, so only the fixed column names below are passed.
    db::Blob blob(const std::string& server_id, const char* column) {
        return active_pool(h).query_scalar<db::Blob>(std::string("SELECT ") + column + " FROM servers WHERE id = ?",
                                                     server_id);
    }

    CommandHarness h;
    std::string profile_a;
    std::map<std::string, std::string> id;
};

TEST_F(ServersBackup, ExportCarriesTheStoredCiphertexts) {
    Json doc = h.ok("export_servers_backup");
    EXPECT_EQ(keys_of(doc),
              (std::vector<std::string>{"version", "appVersion", "exportedAt", "serverCount", "servers"}));
    EXPECT_EQ(doc["version"], "1.0");
    EXPECT_EQ(doc["appVersion"], "0.2.0");
    // A UTC timestamp ending in +00:00, with no fraction or with 3, 6 or 9 digits of one.
    EXPECT_TRUE(std::regex_match(doc["exportedAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
        << doc["exportedAt"];
    EXPECT_EQ(doc["serverCount"], 4);
    EXPECT_EQ(names_of(doc["servers"]), Json::array({"empty", "key", "none", "web"}));

    // Index 3 is web because the entries are sorted by name.
    const Json& web = doc["servers"][3];
    // The credential keys appear only when a ciphertext is stored, as the entry for none shows.
    EXPECT_EQ(keys_of(web),
              (std::vector<std::string>{"id", "name", "host", "port", "username", "authType", "protocol",
                                        "usePassiveMode", "encryptedPassword", "folderId", "createdAt", "updatedAt"}));
    // The export carries the column bytes unchanged, as an array that reads back as a Blob.
    EXPECT_EQ(web["encryptedPassword"].get<db::Blob>(), blob(id["web"], "encrypted_password"));
    EXPECT_EQ(doc["servers"][1]["encryptedPrivateKey"].get<db::Blob>(), blob(id["key"], "encrypted_private_key"));
    // The same 28-byte size an empty password has in the table.
    EXPECT_EQ(doc["servers"][0]["encryptedPassword"].size(), 28u) << "an empty password is still a ciphertext";
    const Json& none = doc["servers"][2];
    EXPECT_FALSE(none.contains("encryptedPassword"));
    EXPECT_FALSE(none.contains("encryptedPrivateKey"));
    EXPECT_EQ(none["protocol"], "ftp");
    EXPECT_EQ(none["usePassiveMode"], true);
    // A passive mode never given exports as null.
    EXPECT_TRUE(web["usePassiveMode"].is_null());
}

TEST_F(ServersBackup, SameProfileGetsEverythingBackUnderNewIds) {
    Json doc = h.ok("export_servers_backup");
    for (int round = 0; round < 2; ++round) {
        // The same profile's key opens every ciphertext, so each round imports all four.
        Json result = h.ok("import_servers_backup", {{"backupData", doc}});
        EXPECT_EQ(result,
                  Json({{"success", true}, {"importedCount", 4}, {"failedCount", 0}, {"errors", Json::array()}}));
    }
    Json all = h.ok("list_servers");
    // Four originals plus four for each round.
    ASSERT_EQ(all.size(), 12u);
    for (const auto& s : all) {
        if (s["name"] != "web (imported)") continue;
        EXPECT_NE(s["id"], id["web"]);
        EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", s["id"]}}), Json({{"password", "pw"}}));
        // Each import encrypts the password anew, so the stored bytes differ from the source's.
        EXPECT_NE(blob(s["id"], "encrypted_password"), blob(id["web"], "encrypted_password")) << "fresh nonce";
    }
}

// Each profile derives its key from its own salt, so another profile cannot open the ciphertexts, whether
// its master password is the same or not.
TEST_F(ServersBackup, AnotherProfileCannotOpenTheCredentials) {
    Json doc = h.ok("export_servers_backup");
    // Each round opens a new profile, which becomes the active one, so the import goes into it.
    for (const std::string password : {kPassword, std::string("Other-Pass-99")}) {
        SCOPED_TRACE(password);
        open_profile(h, "beta " + password, password);
        Json result = h.ok("import_servers_backup", {{"backupData", doc}});
        EXPECT_EQ(result["success"], false);
        // Only none, which has nothing to decrypt, is imported; the errors follow name order and
        // name the credential that failed.
        EXPECT_EQ(result["importedCount"], 1);
        EXPECT_EQ(result["failedCount"], 3);
        EXPECT_EQ(result["errors"],
                  Json::array({"Failed to decrypt password for 'empty': Wrong master password or corrupted data",
                               "Failed to decrypt private key for 'key': Wrong master password or corrupted data",
                               "Failed to decrypt password for 'web': Wrong master password or corrupted data"}));
        EXPECT_EQ(names_of(h.ok("list_servers")), Json::array({"none"}));
    }
}

TEST_F(ServersBackup, EntriesFailOneByOne) {
    Json doc = h.ok("export_servers_backup");
    // The credential-free entry, so the variants fail only for the change each one makes.
    Json entry = doc["servers"][2];  // "none"
    auto variant = [&](const std::string& name, const Json& changes) {
        Json e = entry;
        e["name"] = name;
        for (const auto& [k, v] : changes.items()) e[k] = v;
        return e;
    };
    // "Password" is accepted here and stored as "password", unlike in create_server; sftp breaks
    // the CHECK rule, an empty ciphertext cannot be decrypted, an unknown folder breaks the
    // foreign key, and a name already present is renamed.
    Json servers = Json::array({
        variant("capital", {{"authType", "Password"}}),
        variant("sftp", {{"protocol", "sftp"}}),
        variant("hollow", {{"encryptedPassword", Json::array()}}),
        variant("lost", {{"folderId", "no-such-folder"}}),
        variant("none", Json::object()),
    });
    // An unknown version only prints a warning and the import goes on.
    doc = {{"version", "2.0"}, {"appVersion", "9"}, {"exportedAt", "x"}, {"serverCount", 5}, {"servers", servers}};
    doc["serverCount"] = 17;  // not compared with the entries

    // The warnings go to standard output, so it is captured to check them.
    testing::internal::CaptureStdout();
    Json result = h.ok("import_servers_backup", {{"backupData", doc}});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("⚠️  [ServerManager::import_servers] Warning: Backup version 2.0 may be incompatible\n"),
              std::string::npos);
    EXPECT_NE(out.find("⚠️  [ServerManager::import_servers] Name conflict detected, using: none (imported)\n"),
              std::string::npos);

    // capital and the renamed none are imported; the other three each fail alone.
    EXPECT_EQ(result["importedCount"], 2);
    EXPECT_EQ(result["failedCount"], 3);
    ASSERT_EQ(result["errors"].size(), 3u);
    // Compared as a prefix, since the CHECK message continues.
    EXPECT_EQ(result["errors"][0].get<std::string>().rfind(
                  "Failed to import 'sftp': Database error: error returned from database: (code: 275) CHECK", 0),
              0u);
    EXPECT_EQ(result["errors"][1], "Failed to decrypt password for 'hollow': Wrong master password or corrupted data");
    EXPECT_EQ(result["errors"][2],
              "Failed to import 'lost': Database error: error returned from database: (code: 787) FOREIGN KEY "
              "constraint failed");
    Json capital;
    for (const auto& s : h.ok("list_servers"))
        if (s["name"] == "capital") capital = s;
    EXPECT_EQ(capital["authType"], "password");
}

// These spoil the document's shape, so decoding refuses it as a whole before any entry runs.
// Ciphertext bytes must fit u8 and serverCount must be non-negative, even though its value is
// otherwise unused.
TEST_F(ServersBackup, AnIllFittingDocumentImportsNothing) {
    Json doc = h.ok("export_servers_backup");
    struct Case {
        std::function<void(Json&)> spoil;
        std::string detail;
    } cases[] = {
        {[](Json& d) { d["servers"][1]["port"] = 70000; }, "invalid value: integer `70000`, expected u16"},
        {[](Json& d) { d["servers"][1].erase("createdAt"); }, "missing field `createdAt`"},
        {[](Json& d) { d["servers"][0]["encryptedPassword"][0] = 256; }, "invalid value: integer `256`, expected u8"},
        {[](Json& d) { d["serverCount"] = -1; }, "invalid value: integer `-1`, expected u64"},
        {[](Json& d) { d.erase("appVersion"); }, "missing field `appVersion`"},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh copy, so only one fault is present at a time.
        Json spoilt = doc;
        c.spoil(spoilt);
        EXPECT_EQ(h.fails("import_servers_backup", {{"backupData", spoilt}}),
                  "invalid args `backupData` for command `import_servers_backup`: " + c.detail);
    }
    // Still just the fixture's four servers.
    EXPECT_EQ(h.ok("list_servers").size(), 4u);
}

TEST(ServersBackupEmpty, ExportsAnEmptyListAndNeedsAnUnlockedProfile) {
    CommandHarness h;
    std::string profile = open_profile(h, "empty");
    Json doc = h.ok("export_servers_backup");
    EXPECT_EQ(doc["serverCount"], 0);
    EXPECT_EQ(doc["servers"], Json::array());
    // Loading the profile again locks it, and both backup commands then answer with the lock
    // message.
    h.ok("load_profile", {{"id", profile}});
    EXPECT_EQ(h.fails("export_servers_backup"), "Authentication error: Profile is locked");
    EXPECT_EQ(h.fails("import_servers_backup", {{"backupData", doc}}), "Authentication error: Profile is locked");
}

}  // namespace
}  // namespace k5::test
