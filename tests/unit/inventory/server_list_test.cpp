/*
 * Exercises the plain server list through the dispatcher: export_servers turns chosen ids into an
 * indented JSON text without ids or credentials, and import_servers parses such a text, checks
 * each element and creates plain SSH servers from it. Both commands answer an empty list with no
 * profile open, but need an unlocked profile as soon as there are servers to read or write. Each
 * test builds its own harness and opens a profile through the fixture's helper.
 */
#include <gtest/gtest.h>

#include "inventory_fixture.hpp"

namespace k5::test {
namespace {

// The expected text shows two-space indentation, keys in alphabetical order with "version" after
// "servers", escaped quotes in names, and no privateKey, password or id.
TEST(ServerList, ExportWritesTheIndentedList) {
    CommandHarness h;
    // Sent before any profile is opened, so an empty id list must be answered without reaching a
    // store.
    EXPECT_EQ(h.ok("export_servers", {{"serverIds", Json::array()}}),
              "{\n  \"servers\": [],\n  \"version\": \"1.0\"\n}")
        << "an empty list needs no profile";
    open_profile(h, "list");
    std::string web = create_server(h, "web \"1\"", {{"password", "secret"}, {"port", 2222}});
    std::string key = create_server(h, "key", {{"authType", "privateKey"}, {"privateKey", "K"}});
    // The request names web twice, and the answer holds one entry per mention in request order, so
    // ids are not deduplicated.
    EXPECT_EQ(h.ok("export_servers", {{"serverIds", {web, key, web}}}),
              "{\n"
              "  \"servers\": [\n"
              "    {\n"
              "      \"authType\": \"password\",\n"
              "      \"host\": \"10.0.0.7\",\n"
              "      \"name\": \"web \\\"1\\\"\",\n"
              "      \"port\": 2222,\n"
              "      \"username\": \"ops\"\n"
              "    },\n"
              "    {\n"
              "      \"authType\": \"privateKey\",\n"
              "      \"host\": \"10.0.0.7\",\n"
              "      \"name\": \"key\",\n"
              "      \"port\": 22,\n"
              "      \"username\": \"ops\"\n"
              "    },\n"
              "    {\n"
              "      \"authType\": \"password\",\n"
              "      \"host\": \"10.0.0.7\",\n"
              "      \"name\": \"web \\\"1\\\"\",\n"
              "      \"port\": 2222,\n"
              "      \"username\": \"ops\"\n"
              "    }\n"
              "  ],\n"
              "  \"version\": \"1.0\"\n"
              "}");
    // One unknown id fails the whole export with that id's message instead of skipping it.
    EXPECT_EQ(h.fails("export_servers", {{"serverIds", {web, "nope"}}}), "Not found: Server not found: nope");
}

// Import must reject a bad element even when good ones come before it, and create nothing in that
// case.
TEST(ServerList, ImportChecksEveryElementBeforeCreatingAny) {
    CommandHarness h;
    // The document goes in as the string "jsonData", not as a JSON object.
    EXPECT_EQ(h.ok("import_servers", {{"jsonData", R"({"servers": []})"}}), Json::array())
        << "an empty list needs no profile";
    open_profile(h, "list");
    const Json good = {{"name", "a"}, {"host", "h"}, {"port", 22}, {"username", "u"}, {"authType", "password"}};
    // Builds a variant of good: a null value removes that key and any other value sets it, so
    // {"port": 70000} keeps the other four keys and changes only the port.
    auto with = [&](const Json& changes) {
        Json e = good;
        for (const auto& [k, v] : changes.items()) {
            if (v.is_null())
                e.erase(k);
            else
                e[k] = v;
        }
        return e;
    };
    // Errors are compared as prefixes, since the JSON parse error carries the parser's own detail
    // after its colon. The cases show a non-object element reported as missing 'name', name
    // reported before host, every port other than a whole number in range reported as missing, and
    // authType matched case for case.
    struct Case {
        std::string json;
        std::string error;
    } cases[] = {
        {"{\"servers\": [}", "Invalid JSON format: "},
        {"[]", "Invalid format: missing 'servers' array"},
        {R"({"servers": {}})", "Invalid format: missing 'servers' array"},
        {Json({{"servers", {good, 5}}}).dump(), "Invalid server: missing 'name'"},
        {Json({{"servers", {with({{"name", nullptr}, {"host", nullptr}})}}}).dump(), "Invalid server: missing 'name'"},
        {Json({{"servers", {good, good, with({{"host", nullptr}})}}}).dump(), "Invalid server: missing 'host'"},
        {Json({{"servers", {with({{"port", 70000}})}}}).dump(), "Invalid server: missing 'port'"},
        {Json({{"servers", {with({{"port", -1}})}}}).dump(), "Invalid server: missing 'port'"},
        {Json({{"servers", {with({{"port", 22.5}})}}}).dump(), "Invalid server: missing 'port'"},
        {Json({{"servers", {with({{"port", "22"}})}}}).dump(), "Invalid server: missing 'port'"},
        {Json({{"servers", {with({{"username", 7}})}}}).dump(), "Invalid server: missing 'username'"},
        {Json({{"servers", {with({{"authType", nullptr}})}}}).dump(), "Invalid server: missing 'authType'"},
        {Json({{"servers", {good, with({{"authType", "PrivateKey"}})}}}).dump(), "Invalid authType: PrivateKey"},
    };
    for (const auto& c : cases) {
        std::string error = h.fails("import_servers", {{"jsonData", c.json}});
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.json;
    }
    // The folder id is not among the element checks; the table's foreign key refuses it when a row
    // is written.
    EXPECT_EQ(
        h.fails("import_servers", {{"jsonData", Json({{"servers", {good, good}}}).dump()}, {"targetFolderId", "nope"}}),
        "Database error: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    // Neither the refused documents nor the folder failure left a server behind.
    EXPECT_EQ(h.ok("list_servers"), Json::array()) << "a failing import leaves nothing behind";
}

// Import builds each server from the element's connection fields only, so protocol, passive mode
// and credentials are set by the import itself.
TEST(ServerList, RoundTripGivesPlainSshServers) {
    CommandHarness h;
    open_profile(h, "list");
    // An ftps server with passive mode off makes the imported ssh and passive-mode values visibly
    // the import's own rather than carried over.
    std::string web =
        create_server(h, "web", {{"password", "secret"}, {"protocol", "ftps"}, {"usePassiveMode", false}});
    std::string folder = create_folder(h, "Imported");
    std::string text = h.ok("export_servers", {{"serverIds", {web}}});
    Json doc = Json::parse(text);
    // Keys the export never writes are added by hand to show the import ignores them, and the
    // element is duplicated to show that both copies land.
    doc["servers"][0]["protocol"] = "ftp";
    doc["servers"][0]["password"] = "ignored";
    doc["servers"].push_back(doc["servers"][0]);
    Json created = h.ok("import_servers", {{"jsonData", doc.dump()}, {"targetFolderId", folder}});
    ASSERT_EQ(created.size(), 2u);
    for (const auto& s : created) {
        EXPECT_NE(s["id"], web);
        EXPECT_EQ(s["name"], "web") << "names are not made unique";
        EXPECT_EQ(s["protocol"], "ssh");
        // True although the source server had passive mode off.
        EXPECT_EQ(s["usePassiveMode"], true);
        EXPECT_EQ(s["folderId"], folder);
        EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", s["id"]}}), Json::object());
    }
    // Exporting an imported server yields the original text exactly, so the round trip keeps every
    // field the export carries.
    EXPECT_EQ(h.ok("export_servers", {{"serverIds", {created[0]["id"]}}}), text);
}

TEST(ServerList, NeedsAnUnlockedProfileOnceThereIsWork) {
    CommandHarness h;
    std::string profile = open_profile(h, "list");
    std::string web = create_server(h, "web");
    // Loading the profile again leaves it selected but locked, and both commands then answer with
    // the lock message rather than a lookup or format error.
    h.ok("load_profile", {{"id", profile}});
    EXPECT_EQ(h.fails("export_servers", {{"serverIds", {web}}}), "Authentication error: Profile is locked");
    EXPECT_EQ(h.fails("import_servers", {{"jsonData", R"({"servers": [{"name": "a", "host": "h", "port": 1,
              "username": "u", "authType": "password"}]})"}}),
              "Authentication error: Profile is locked");
}

}  // namespace
}  // namespace k5::test
