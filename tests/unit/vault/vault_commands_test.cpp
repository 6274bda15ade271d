/*
 * Drives the vault commands by name through the test command harness and checks the exact text of
 * each refusal or answer. One test checks argument parsing on its own, with no profile open.
 * Another shows that a created but unauthenticated profile refuses all create, update, list, get
 * and delete commands for every record kind. A third shows that verify_master_password answers
 * true or false without unlocking anything. The last sends more concurrent calls at once than the
 * pool has connections. Profile state lives in h.state->active_profile, and VaultFixture supplies
 * a profile that is already open and unlocked.
 */
#include <gtest/gtest.h>

#include <future>

#include "vault_fixture.hpp"

namespace k5 {
namespace {

// Starts from a complete SSH input and replaces one key, so each case below has exactly one bad
// value. The result is wrapped under "input", the argument the commands read.
Json ssh_with(const std::string& key, const Json& value) {
    Json input = test::ssh_record_input("p");
    input[key] = value;
    return {{"input", input}};
}

// Removes one required key from an otherwise complete SSH input, so the refusal can only name that
// missing field.
Json ssh_without(const std::string& key) {
    Json input = test::ssh_record_input("p");
    input.erase(key);
    return {{"input", input}};
}

// Refused before the body runs, so the texts are the same with no profile open.
TEST(VaultCommands, ArgumentErrors) {
    // key is the argument named in the message's prefix, and detail is the text after the colon.
    struct Case {
        const char* command;
        const char* key;
        Json args;
        std::string detail;
    };
    // The cases run from the outside in: a top-level argument that is missing or of the wrong
    // type, then a field missing inside input, then bad field values. The bad values include ports
    // outside u16; 22.0 is refused as a floating point number even though it is whole. Then come
    // array-form inputs of the wrong length, and inputs that are not objects at all. In array form
    // an SSH record needs 9 values, and an API key takes at most 4.
    const std::vector<Case> cases = {
        {"create_vault_note", "input", Json::object(), "command create_vault_note missing required key input"},
        {"update_vault_note",
         "id",
         {{"input", 5}},
         "command update_vault_note missing required key id"},  // id is read first
        {"list_vault_notes", "projectId", Json::object(), "command list_vault_notes missing required key projectId"},
        {"get_vault_project", "id", {{"id", 5}}, "invalid type: integer `5`, expected a string"},
        {"delete_vault_command", "id", {{"id", nullptr}}, "invalid type: null, expected a string"},
        {"verify_master_password", "password", Json::object(),
         "command verify_master_password missing required key password"},
        {"create_vault_note", "input", {{"input", Json::object()}}, "missing field `projectId`"},
        {"create_vault_project", "input", {{"input", {{"description", "d"}}}}, "missing field `name`"},
        {"create_vault_ssh_record", "input", ssh_without("port"), "missing field `port`"},
        {"create_vault_ssh_record", "input", ssh_without("authType"), "missing field `authType`"},
        {"create_vault_api_key", "input", {{"input", {{"projectId", "p"}, {"name", "n"}}}}, "missing field `keyValue`"},
        {"create_vault_command", "input", {{"input", {{"projectId", "p"}, {"name", "n"}}}}, "missing field `command`"},
        {"create_vault_ssh_record", "input", ssh_with("port", 65536), "invalid value: integer `65536`, expected u16"},
        {"create_vault_ssh_record", "input", ssh_with("port", -1), "invalid value: integer `-1`, expected u16"},
        {"create_vault_ssh_record", "input", ssh_with("port", 22.5),
         "invalid type: floating point `22.5`, expected u16"},
        {"create_vault_ssh_record", "input", ssh_with("port", 22.0),
         "invalid type: floating point `22.0`, expected u16"},
        {"create_vault_ssh_record", "input", ssh_with("port", "22"), "invalid type: string \"22\", expected u16"},
        {"create_vault_ssh_record", "input", ssh_with("port", nullptr), "invalid type: null, expected u16"},
        {"create_vault_ssh_record", "input", ssh_with("host", 1), "invalid type: integer `1`, expected a string"},
        {"create_vault_ssh_record", "input", ssh_with("notes", false),
         "invalid type: boolean `false`, expected a string"},
        {"update_vault_api_key",
         "input",
         {{"id", "i"}, {"input", {{"projectId", "p"}, {"name", "n"}, {"keyValue", nullptr}}}},
         "invalid type: null, expected a string"},
        {"create_vault_note",
         "input",
         {{"input", {{"projectId", "p"}, {"title", "t"}, {"pinned", "yes"}}}},
         "invalid type: string \"yes\", expected a boolean"},
        {"create_vault_credential",
         "input",
         {{"input", {{"projectId", "p"}, {"name", Json::array()}}}},
         "invalid type: sequence, expected a string"},
        {"create_vault_command",
         "input",
         {{"input", Json::array({"p", "n"})}},
         "invalid length 2, expected struct VaultCommandInput with 8 elements"},
        {"create_vault_ssh_record",
         "input",
         {{"input", Json::array({"p", "n", "h", 22, "u", "a", nullptr, nullptr})}},
         "invalid length 8, expected struct VaultSshRecordInput with 9 elements"},
        {"create_vault_api_key",
         "input",
         {{"input", Json::array({"p", "n", "k", nullptr, "extra"})}},
         "invalid length 5, expected fewer elements in array"},
        {"create_vault_note",
         "input",
         {{"input", "text"}},
         "invalid type: string \"text\", expected struct VaultNoteInput"},
        {"update_vault_project",
         "input",
         {{"id", "i"}, {"input", nullptr}},
         "invalid type: null, expected struct VaultProjectInput"},
        {"create_vault_credential",
         "input",
         {{"input", 7}},
         "invalid type: integer `7`, expected struct VaultCredentialInput"},
        {"create_vault_api_key",
         "input",
         {{"input", true}},
         "invalid type: boolean `true`, expected struct VaultApiKeyInput"},
    };
    test::CommandHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        // The expected text is assembled per case. For get_vault_project with id 5 it reads
        // "invalid args `id` for command `get_vault_project`: invalid type: integer `5`, expected
        // a string".
        EXPECT_EQ(h.fails(c.command, c.args),
                  std::string("invalid args `") + c.key + "` for command `" + c.command + "`: " + c.detail);
    }
}

// Every command but the password check waits for the master password.
TEST(VaultCommands, ALockedProfileRefusesEveryRecordCommand) {
    test::CommandHarness h;
    // The profile is created but never authenticated, so it is open and still locked.
    h.ok("create_profile", {{"displayName", "P"}, {"password", test::kVaultPassword}, {"migrateLegacy", false}});
    // Every input here is valid, so a refusal can only come from the lock and not from argument
    // parsing.
    const std::vector<std::pair<std::string, Json>> kinds = {
        {"project", {{"name", "n"}}},
        {"note", {{"projectId", "p"}, {"title", "t"}}},
        {"credential", {{"projectId", "p"}, {"name", "n"}}},
        {"ssh_record", test::ssh_record_input("p")},
        {"api_key", {{"projectId", "p"}, {"name", "n"}, {"keyValue", "k"}}},
        {"command", {{"projectId", "p"}, {"name", "n"}, {"command", "c"}}},
        {"snippet", {{"name", "n"}, {"body", "b"}}},
        {"layout", {{"name", "n"}, {"layout", "{}"}}},
    };
    for (const auto& [singular, input] : kinds) {
        SCOPED_TRACE(singular);
        // Projects list through list_vault_projects, and every other kind adds an s, e.g.
        // ssh_record gives list_vault_ssh_records. A projectId is passed to every list command
        // alike.
        const std::string list = singular == "project" ? "list_vault_projects" : "list_vault_" + singular + "s";
        // Five commands per kind over eight kinds make forty calls. The ids "i" and "p" name
        // nothing, which does not matter because the lock is checked first.
        for (const auto& [name, args] :
             std::vector<std::pair<std::string, Json>>{{"create_vault_" + singular, {{"input", input}}},
                                                       {"update_vault_" + singular, {{"id", "i"}, {"input", input}}},
                                                       {list, {{"projectId", "p"}}},
                                                       {"get_vault_" + singular, {{"id", "i"}}},
                                                       {"delete_vault_" + singular, {{"id", "i"}}}}) {
            EXPECT_EQ(h.fails(name, args), "Authentication error: Profile is locked") << name;
        }
    }
}

TEST(VaultCommands, VerifyMasterPasswordLeavesTheSessionKeyAlone) {
    test::CommandHarness h;
    // With no profile at all, the check fails with an error instead of answering false.
    EXPECT_EQ(h.fails("verify_master_password", {{"password", "x"}}), "Authentication error: No active profile");

    // A check on a locked profile answers, and unlocks nothing.
    h.ok("create_profile", {{"displayName", "P"}, {"password", test::kVaultPassword}, {"migrateLegacy", false}});
    // The right password answers true even while the profile is locked. The next line then shows
    // that the check set no session key.
    EXPECT_EQ(h.ok("verify_master_password", {{"password", test::kVaultPassword}}), Json(true));
    EXPECT_EQ(h.fails("list_vault_projects"), "Authentication error: Profile is locked");

    h.ok("authenticate", {{"password", test::kVaultPassword}});
    const std::string pid = h.ok("create_vault_project", {{"input", {{"name", "P"}}}})["id"];
    Json note = h.ok("create_vault_note", {{"input", {{"projectId", pid}, {"title", "t"}, {"content", "secret"}}}});
    // Both a wrong and a right check leave the unlocked session as it was. The note read
    // afterwards still equals the answer from its creation, so its sealed content still opens.
    EXPECT_EQ(h.ok("verify_master_password", {{"password", "Passw0rdY"}}), Json(false));
    EXPECT_EQ(h.ok("verify_master_password", {{"password", test::kVaultPassword}}), Json(true));
    EXPECT_EQ(h.ok("get_vault_note", {{"id", note["id"]}}), note);

    // Every failure of the check is the answer false, a missing master password included.
    h.state->active_profile->get()->database->pool->execute("DELETE FROM users");
    // Once the users table has been emptied, the check answers false instead of raising an error.
    EXPECT_EQ(h.ok("verify_master_password", {{"password", test::kVaultPassword}}), Json(false));
}

// The page loads a project's lists side by side; more calls than pooled connections all get through.
TEST(VaultCommands, ManyCallsAtOnce) {
    // Twelve creates and twelve lists run as 24 tasks that can overlap.
    test::VaultFixture v;
    const std::string pid = v.project("P");
    std::vector<std::future<Json>> calls;
    for (int i = 0; i < 12; ++i) {
        // i is captured by value because the loop changes it. v and pid are captured by reference;
        // this holds because every future is drained below, before they go out of scope.
        calls.push_back(std::async(std::launch::async, [&, i] {
            return v.h.ok("create_vault_note",
                          {{"input", {{"projectId", pid}, {"title", std::to_string(i)}, {"content", "c"}}}});
        }));
        calls.push_back(std::async(std::launch::async, [&] {
            return v.h.ok("list_vault_credentials", {{"projectId", pid}});
        }));
    }
    // get() waits for each task and rethrows whatever error that call raised, so a call that did
    // not get through fails here.
    for (auto& c : calls) EXPECT_NO_THROW(c.get());
    Json notes = v.h.ok("list_vault_notes", {{"projectId", pid}});
    // ASSERT stops the test before the loop if any create was lost. Each content "c" read back
    // shows the notes written concurrently still decrypt.
    ASSERT_EQ(notes.size(), 12u);
    for (const Json& n : notes) EXPECT_EQ(n["content"], "c");
}

}  // namespace
}  // namespace k5
