/*
 * Exercises the vault record commands on an open, unlocked VaultFixture and compares each answer
 * with what the database holds. item_kinds describes five kinds as data: table, full input, secret
 * columns, minimal input and the answer expected after a minimal update. With that data one loop
 * covers create, get, update, list, delete and the project cascade for every kind. record()
 * assembles the expected answer, copying timestamps from the answer itself. Later tests cover note
 * ordering, empty secrets stored as NULL, the length of a sealed value and its fresh nonce per
 * save, project rules, array-form input and a stored port that cannot be decoded.
 */
#include <gtest/gtest.h>

#include <regex>

#include "vault_fixture.hpp"

namespace k5 {
namespace {

// Error text expected when get or update names an id that has no row.
const char* kNoRow = "no rows returned by a query that expected to return at least one row";
// Error text expected when projectId names no project: the database's foreign key refusal, passed
// through unchanged.
const char* kNoProject = "error returned from database: (code: 787) FOREIGN KEY constraint failed";

// A record as the commands answer it: id and project first, the timestamps last.
Json record(const std::string& id, const std::string& project_id, const Json& fields, const Json& stamps) {
    // Fields are copied in the order fields.items() yields them. createdAt and updatedAt are taken
    // from stamps, an answer already received, because their values cannot be known in advance;
    // everything else is compared exactly.
    Json r{{"id", id}, {"projectId", project_id}};
    for (const auto& [k, v] : fields.items()) r[k] = v;
    r["createdAt"] = stamps["createdAt"];
    r["updatedAt"] = stamps["updatedAt"];
    return r;
}

// Takes input by value and returns a copy with one key set, so calls can nest, e.g. with(with(x,
// "projectId", p), "name", "Zeta").
Json with(Json input, const std::string& key, const Json& value) {
    input[key] = value;
    return input;
}

struct ItemKind {
    std::string singular;
    std::string plural;
    std::string table;
    Json full;  // every input key but projectId, the name "Bravo"; also the record's keys after creation
    std::vector<std::string> secret_columns;  // set by `full`, stored encrypted
    Json minimal;                             // the required keys but projectId, the name "Alpha"
    Json minimal_answer;                      // after updating with `minimal`: every optional cleared
    // Notes are named by "title"; only kinds keyed by "name" take part in the byte-order sort
    // check below.
    std::string name_key = "name";
};

// clang-format off
std::vector<ItemKind> item_kinds() {
    // The full inputs carry edge values: an empty username, port 65535, an empty authType and
    // notes of a single space. secret_columns uses database column names (private_key, key_value),
    // while full uses input keys (privateKey, keyValue). The minimal SSH input shows that port 0
    // and empty texts are accepted for required keys.
    return {
        {"note", "notes", "vault_notes",
         {{"title", "Bravo"}, {"content", "the secret text"}, {"pinned", true}},
         {"content"},
         {{"title", "Alpha"}},
         {{"title", "Alpha"}, {"content", nullptr}, {"pinned", false}},
         "title"},
        {"credential", "credentials", "vault_credentials",
         {{"name", "Bravo"}, {"username", ""}, {"password", "hunter2"}, {"url", "https://x.test"}, {"notes", "n"}},
         {"password", "notes"},
         {{"name", "Alpha"}},
         {{"name", "Alpha"}, {"username", nullptr}, {"password", nullptr}, {"url", nullptr}, {"notes", nullptr}}},
        {"ssh_record", "ssh_records", "vault_ssh_records",
         {{"name", "Bravo"}, {"host", "h.test"}, {"port", 65535}, {"username", "root"}, {"authType", ""},
          {"password", "pw"}, {"privateKey", "-----BEGIN KEY-----\nabc\n"}, {"notes", " "}},
         {"password", "private_key", "notes"},
         {{"name", "Alpha"}, {"host", ""}, {"port", 0}, {"username", ""}, {"authType", "any text"}},
         {{"name", "Alpha"}, {"host", ""}, {"port", 0}, {"username", ""}, {"authType", "any text"},
          {"password", nullptr}, {"privateKey", nullptr}, {"notes", nullptr}}},
        {"api_key", "api_keys", "vault_api_keys",
         {{"name", "Bravo"}, {"keyValue", "sk-123"}, {"notes", "rotate monthly"}},
         {"key_value", "notes"},
         {{"name", "Alpha"}, {"keyValue", ""}},
         {{"name", "Alpha"}, {"keyValue", ""}, {"notes", nullptr}}},
        {"command", "commands", "vault_commands",
         {{"name", "Bravo"}, {"command", "rm -rf /tmp/x"}, {"description", "d"}, {"shellType", ""},
          {"osType", "linux"}, {"riskLevel", "extreme"}, {"tags", "a, b c"}},
         {"command", "description"},
         {{"name", "Alpha"}, {"command", ""}},
         {{"name", "Alpha"}, {"command", ""}, {"description", nullptr}, {"shellType", nullptr}, {"osType", nullptr},
          {"riskLevel", nullptr}, {"tags", nullptr}}},
    };
}
// clang-format on

const std::regex kUuidV4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
// Matches a space-separated UTC-style stamp such as "2024-01-01 00:00:00".
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
// Canonical Base64: whole groups of four, with an optional padded final group. regex_match must
// cover the whole text, so a trailing line break fails to match.
const std::regex kStoredForm("([A-Za-z0-9+/]{4})*([A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?");

TEST(VaultKinds, CreateGetUpdateListDeleteAndTheCascade) {
    for (const ItemKind& k : item_kinds()) {
        SCOPED_TRACE(k.singular);
        // A fresh fixture per kind, so the row counts below concern only this kind's table.
        test::VaultFixture v;
        const std::string pid = v.project("Home");
        const std::string other = v.project("Other");
        // Builds the command name from the verb and noun, e.g. ("list", "api_keys") gives
        // list_vault_api_keys.
        auto call = [&](const std::string& verb, const std::string& noun, Json args) {
            return v.h.ok(verb + "_vault_" + noun, std::move(args));
        };

        // Create with every key: the answer is the row read back, every key in its place.
        Json created = call("create", k.singular, {{"input", with(k.full, "projectId", pid)}});
        const std::string id = created["id"].get<std::string>();
        EXPECT_TRUE(std::regex_match(id, kUuidV4));
        EXPECT_TRUE(std::regex_match(created["createdAt"].get<std::string>(), kTimestamp));
        // On creation both stamps hold the same value.
        EXPECT_EQ(created["createdAt"], created["updatedAt"]);
        EXPECT_EQ(created, record(id, pid, k.full, created));
        EXPECT_EQ(call("get", k.singular, {{"id", id}}), created);
        // Every secret column holds a non-NULL Base64 value, never the plain text that the answers
        // show.
        for (const auto& column : k.secret_columns) {
            auto stored = v.stored(k.table, column, id);
            ASSERT_TRUE(stored) << column;
            EXPECT_TRUE(std::regex_match(*stored, kStoredForm)) << column << ": " << *stored;
        }

        // Update with the whole record sent back, the optionals left out and another project named: the
        // optionals are cleared, the extra keys ignored, the project kept.
        Json input = with(with(with(k.minimal, "projectId", other), "id", "elsewhere"), "createdAt", "2000-01-01");
        // The input also names another project, a foreign id and an old createdAt. The answer
        // keeps the original id, project and createdAt, and the optionals missing from minimal
        // come back cleared.
        Json updated = call("update", k.singular, {{"id", id}, {"input", input}});
        EXPECT_EQ(updated, record(id, pid, k.minimal_answer, updated));
        EXPECT_EQ(updated["createdAt"], created["createdAt"]);
        // The other project's list stays empty, confirming the item was not moved.
        EXPECT_EQ(call("list", k.plural, {{"projectId", other}}), Json::array());

        // Names sort by their bytes: upper case before lower case.
        if (k.name_key == "name") {
            Json zeta =
                call("create", k.singular, {{"input", with(with(k.minimal, "projectId", pid), "name", "Zeta")}});
            Json beta =
                call("create", k.singular, {{"input", with(with(k.minimal, "projectId", pid), "name", "beta")}});
            // The list holds three items. The updated "Alpha" comes before "Zeta", which comes
            // before "beta", because 'A' (0x41) < 'Z' (0x5A) < 'b' (0x62).
            EXPECT_EQ(call("list", k.plural, {{"projectId", pid}}), Json::array({updated, zeta, beta}));
        }
        // An unknown project lists as empty instead of failing.
        EXPECT_EQ(call("list", k.plural, {{"projectId", "no-such-project"}}), Json::array());

        // An item under a project that does not exist is refused and nothing is stored.
        const auto rows = v.count(k.table);
        EXPECT_EQ(v.h.fails("create_vault_" + k.singular, {{"input", with(k.minimal, "projectId", "missing")}}),
                  kNoProject);
        EXPECT_EQ(v.count(k.table), rows);

        // Gone is gone: get and update name no row (and create none), delete answers null regardless.
        EXPECT_EQ(call("delete", k.singular, {{"id", id}}), Json());
        EXPECT_EQ(v.h.fails("get_vault_" + k.singular, {{"id", id}}), kNoRow);
        EXPECT_EQ(v.h.fails("update_vault_" + k.singular, {{"id", id}, {"input", with(k.minimal, "projectId", pid)}}),
                  kNoRow);
        // rows included the item just deleted, so one row fewer remains and the refused update
        // created none.
        EXPECT_EQ(v.count(k.table), rows - 1);
        EXPECT_EQ(call("delete", k.singular, {{"id", id}}), Json());

        // Deleting the project takes its items with it.
        call("create", k.singular, {{"input", with(k.full, "projectId", other)}});
        v.h.ok("delete_vault_project", {{"id", pid}});
        EXPECT_EQ(call("list", k.plural, {{"projectId", pid}}), Json::array());
        // Every item under pid went with it (Zeta and beta for named kinds), leaving only the item
        // created under the other project.
        EXPECT_EQ(v.count(k.table), 1);
    }
}

// In array form the values follow the input keys in order. An API key is projectId, name,
// keyValue, notes. An SSH record has port fourth and privateKey eighth of nine. A project has icon
// third.
TEST(VaultKinds, InputAsAnArrayOfItsValuesInOrder) {
    test::VaultFixture v;
    const std::string pid = v.project("P");
    // Four values with a null for notes are accepted; five are refused, as the argument tests
    // show.
    Json key = v.h.ok("create_vault_api_key", {{"input", Json::array({pid, "n", "k", nullptr})}});
    EXPECT_EQ(key["keyValue"], "k");
    EXPECT_EQ(key["notes"], nullptr);
    Json ssh = v.h.ok("create_vault_ssh_record",
                      {{"input", Json::array({pid, "n", "h", 22, "u", "password", nullptr, "k", nullptr})}});
    EXPECT_EQ(ssh["port"], 22);
    EXPECT_EQ(ssh["privateKey"], "k");
    Json project = v.h.ok("update_vault_project", {{"id", pid}, {"input", Json::array({"Q", nullptr, "i", nullptr})}});
    EXPECT_EQ(project["name"], "Q");
    EXPECT_EQ(project["icon"], "i");
}

TEST(VaultKinds, NotesListPinnedFirstThenNewestFirst) {
    test::VaultFixture v;
    const std::string pid = v.project("P");
    auto note = [&](const std::string& title, bool pinned, const std::string& created_at) {
        std::string id =
            v.h.ok("create_vault_note", {{"input", {{"projectId", pid}, {"title", title}, {"pinned", pinned}}}})["id"]
                .get<std::string>();
        // created_at is overwritten directly so that the order does not depend on clock resolution
        // during the test.
        v.pool().execute("UPDATE vault_notes SET created_at = ? WHERE id = ?", created_at, id);
        return id;
    };
    const std::string old_pinned = note("old pinned", true, "2024-01-01 00:00:00");
    const std::string newer = note("newer", false, "2024-01-02 00:00:00");
    const std::string newest = note("newest", false, "2024-01-03 00:00:00");
    auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& n : v.h.ok("list_vault_notes", {{"projectId", pid}})) out.push_back(n["title"]);
        return out;
    };
    // Pinned notes come first regardless of age, then unpinned ones newest first.
    EXPECT_EQ(titles(), (std::vector<std::string>{"old pinned", "newest", "newer"}));

    // An update moves a note only by its pin; leaving `pinned` out unpins it.
    v.h.ok("update_vault_note", {{"id", newer}, {"input", {{"projectId", pid}, {"title", "newer"}, {"pinned", true}}}});
    // Sent without pinned, the note is unpinned. It drops to last because its created_at is the
    // oldest; updating does not make it newer.
    v.h.ok("update_vault_note", {{"id", old_pinned}, {"input", {{"projectId", pid}, {"title", "old pinned"}}}});
    EXPECT_EQ(titles(), (std::vector<std::string>{"newer", "newest", "old pinned"}));
}

TEST(VaultKinds, EmptyAndAbsentOptionalSecretsAreStoredAsNull) {
    test::VaultFixture v;
    const std::string pid = v.project("P");
    // key is the input and answer key, and column is its database column, e.g. privateKey and
    // private_key.
    struct Case {
        std::string singular, table, key, column;
        Json required;
    };
    const std::vector<Case> cases = {
        {"note", "vault_notes", "content", "content", {{"title", "t"}}},
        {"credential", "vault_credentials", "password", "password", {{"name", "n"}}},
        {"credential", "vault_credentials", "notes", "notes", {{"name", "n"}}},
        {"ssh_record", "vault_ssh_records", "password", "password", test::ssh_record_input(pid)},
        {"ssh_record", "vault_ssh_records", "privateKey", "private_key", test::ssh_record_input(pid)},
        {"ssh_record", "vault_ssh_records", "notes", "notes", test::ssh_record_input(pid)},
        {"api_key", "vault_api_keys", "notes", "notes", {{"name", "n"}, {"keyValue", "k"}}},
        {"command", "vault_commands", "description", "description", {{"name", "n"}, {"command", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.singular + "." + c.key);
        Json input = with(c.required, "projectId", pid);
        // The optional secret is sent three ways: left out, null and the empty text. Each yields
        // null in the answer and NULL in the column.
        for (const Json& sent : {Json("absent"), Json(nullptr), Json("")}) {
            Json in = sent == "absent" ? input : with(input, c.key, sent);
            Json created = v.h.ok("create_vault_" + c.singular, {{"input", in}});
            EXPECT_EQ(created[c.key], nullptr) << sent;
            EXPECT_EQ(v.stored(c.table, c.column, created["id"]), std::nullopt) << sent;
        }
        // White space is a secret like any other.
        Json created = v.h.ok("create_vault_" + c.singular, {{"input", with(input, c.key, " ")}});
        EXPECT_EQ(created[c.key], " ");
        // One byte seals to stored_length(1) = 4 * ((1 + 28 + 2) / 3) = 40 characters.
        EXPECT_EQ(v.stored(c.table, c.column, created["id"])->size(), test::stored_length(1));
    }
}

TEST(VaultKinds, StoredSecretLengthAndAFreshNonceOnEverySave) {
    test::VaultFixture v;
    const std::string pid = v.project("P");
    // Lengths 0 to 3 and 17 cross Base64 group boundaries. "pässwörd €" is 14 bytes in UTF-8,
    // giving stored_length(14) = 56.
    for (const std::string secret : {"", "a", "ab", "abc", "0123456789abcdefg", "pässwörd €"}) {
        SCOPED_TRACE(secret);
        Json input{{"projectId", pid}, {"name", "k"}, {"keyValue", secret}, {"notes", secret}};
        Json key = v.h.ok("create_vault_api_key", {{"input", input}});
        const std::string id = key["id"];
        EXPECT_EQ(key["keyValue"], secret);
        auto first = v.stored("vault_api_keys", "key_value", id);
        ASSERT_TRUE(first);
        // A required secret is sealed even when empty: "" is stored as stored_length(0) = 40
        // characters.
        EXPECT_EQ(first->size(), test::stored_length(secret.size()));

        // The created answer, with its id and timestamps as extra keys, is sent back unchanged as
        // the update input.
        Json again = v.h.ok("update_vault_api_key", {{"id", id}, {"input", key}});
        EXPECT_EQ(again["keyValue"], secret);
        // An empty notes value comes back null, while an empty keyValue stays "".
        EXPECT_EQ(again["notes"], secret.empty() ? Json() : Json(secret));
        // The same secret saved again is stored differently, which shows each save seals it with a
        // new nonce.
        EXPECT_NE(v.stored("vault_api_keys", "key_value", id), first);
    }
}

TEST(VaultKinds, ProjectsAndTheirOwnRules) {
    test::VaultFixture v;
    EXPECT_EQ(v.h.ok("list_vault_projects"), Json::array());

    Json bare = v.h.ok("create_vault_project", {{"input", {{"name", "alpha"}}}});
    const std::string id = bare["id"];
    // A bare project answers with every optional null, archived false and updatedAt equal to
    // createdAt.
    EXPECT_EQ(bare, (Json{{"id", id},
                          {"name", "alpha"},
                          {"description", nullptr},
                          {"icon", nullptr},
                          {"color", nullptr},
                          {"archived", false},
                          {"createdAt", bare["createdAt"]},
                          {"updatedAt", bare["createdAt"]}}));

    Json full = v.h.ok("create_vault_project",
                       {{"input", {{"name", "Zeta"}, {"description", ""}, {"icon", "folder"}, {"color", "#fff"}}}});
    EXPECT_EQ(full["description"], "");  // plain optional texts keep the empty text
    // updated_at is set back so the update's new stamp is seen to differ even within the same
    // second.
    v.pool().execute("UPDATE vault_projects SET updated_at = '2000-01-01 00:00:00' WHERE id = ?",
                     full["id"].get<std::string>());
    Json changed =
        v.h.ok("update_vault_project", {{"id", full["id"]}, {"input", {{"name", "Zeta"}, {"color", "#fff"}}}});
    // Optionals left out of an update are cleared, whether they held text or the empty text.
    EXPECT_EQ(changed["icon"], nullptr);
    EXPECT_EQ(changed["description"], nullptr);
    EXPECT_EQ(changed["createdAt"], full["createdAt"]);
    EXPECT_NE(changed["updatedAt"], "2000-01-01 00:00:00");

    // Empty and repeated names are stored like any other; the list sorts upper case first.
    Json empty = v.h.ok("create_vault_project", {{"input", {{"name", ""}}}});
    Json twin = v.h.ok("create_vault_project", {{"input", {{"name", "alpha"}}}});
    Json listed = v.h.ok("list_vault_projects");
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], empty);
    EXPECT_EQ(listed[1], changed);
    EXPECT_EQ(listed[2]["name"], "alpha");
    EXPECT_EQ(listed[3]["name"], "alpha");

    // A row archived from outside is left out of the list, yet can be read, changed and deleted.
    v.pool().execute("UPDATE vault_projects SET archived = 1 WHERE id = ?", twin["id"].get<std::string>());
    EXPECT_EQ(v.h.ok("list_vault_projects").size(), 3u);
    EXPECT_EQ(v.h.ok("get_vault_project", {{"id", twin["id"]}})["archived"], true);
    EXPECT_EQ(v.h.ok("update_vault_project", {{"id", twin["id"]}, {"input", {{"name", "kept"}}}})["archived"], true);
    EXPECT_EQ(v.h.ok("delete_vault_project", {{"id", twin["id"]}}), Json());
    // Four projects were created and the archived twin deleted, leaving three rows.
    EXPECT_EQ(v.count("vault_projects"), 3);
}

TEST(VaultKinds, DeletingAProjectTakesEveryKindOfItemWithIt) {
    test::VaultFixture v;
    const std::string doomed = v.project("doomed");
    const std::string kept = v.project("kept");
    // Each project gets one item of every kind, so the cascade is checked in all five tables.
    for (const std::string& pid : {doomed, kept}) {
        v.h.ok("create_vault_note", {{"input", {{"projectId", pid}, {"title", "t"}, {"content", "c"}}}});
        v.h.ok("create_vault_credential", {{"input", {{"projectId", pid}, {"name", "n"}, {"password", "p"}}}});
        v.h.ok("create_vault_ssh_record", {{"input", test::ssh_record_input(pid)}});
        v.h.ok("create_vault_api_key", {{"input", {{"projectId", pid}, {"name", "n"}, {"keyValue", "k"}}}});
        v.h.ok("create_vault_command", {{"input", {{"projectId", pid}, {"name", "n"}, {"command", "ls"}}}});
    }
    EXPECT_EQ(v.h.ok("delete_vault_project", {{"id", doomed}}), Json());
    // The plural also forms the table name, e.g. "ssh_records" gives vault_ssh_records.
    for (const std::string plural : {"notes", "credentials", "ssh_records", "api_keys", "commands"}) {
        SCOPED_TRACE(plural);
        EXPECT_EQ(v.h.ok("list_vault_" + plural, {{"projectId", doomed}}), Json::array());
        EXPECT_EQ(v.h.ok("list_vault_" + plural, {{"projectId", kept}}).size(), 1u);
        // Only the kept project's single item remains in each table.
        EXPECT_EQ(v.count("vault_" + plural), 1);
    }
}

TEST(VaultKinds, AStoredPortOutOfRangeCannotBeRead) {
    test::VaultFixture v;
    const std::string pid = v.project("P");
    Json rec = v.h.ok("create_vault_ssh_record", {{"input", test::ssh_record_input(pid)}});
    // 65536 is one past the u16 range, and it is written directly because the commands refuse it
    // on input.
    v.pool().execute("UPDATE vault_ssh_records SET port = 65536 WHERE id = ?", rec["id"].get<std::string>());
    const std::string text =
        "error occurred while decoding column \"port\": out of range integral type conversion attempted";
    // Both get and list fail with the column decoding error; neither returns a wrapped or
    // truncated port.
    EXPECT_EQ(v.h.fails("get_vault_ssh_record", {{"id", rec["id"]}}), text);
    EXPECT_EQ(v.h.fails("list_vault_ssh_records", {{"projectId", pid}}), text);
}

}  // namespace
}  // namespace k5
