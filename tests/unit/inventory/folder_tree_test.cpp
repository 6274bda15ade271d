/*
 * Exercises the folder commands on a small fixed tree: naming rules, moves, deletes, listing and
 * the servers each folder holds. SetUp builds the tree and keeps folder ids by name, with the
 * nested prod stored as "Prod/prod". It also keeps server ids by the folder they sit in, and
 * resolve turns "@name" arguments into those ids. The table test undoes every successful change
 * after its case, so the cases stay independent. Separate tests cover a parent cycle written
 * straight into the table, concurrent creates, and an empty or locked profile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "inventory_fixture.hpp"

namespace k5::test {
namespace {

// Root: Prod, prod. Prod/A, Prod/A/B, Prod/prod. One server at the root and one in each of Prod, A, B and prod.
class FolderTree : public ::testing::Test {
protected:
    // Parents are created before their children, since each child needs its parent's id. The two
    // folders named prod are told apart by the keys "prod" (top level) and "Prod/prod".
    void SetUp() override {
        open_profile(h, "folders");
        id["Prod"] = create_folder(h, "Prod");
        id["prod"] = create_folder(h, "prod");
        id["A"] = create_folder(h, "A", id["Prod"]);
        id["B"] = create_folder(h, "B", id["A"]);
        id["Prod/prod"] = create_folder(h, "prod", id["Prod"]);
        server["root"] = create_server(h, "at-root");
        // server is keyed by folder name, so server["prod"] is the one in the top-level prod;
        // Prod/prod holds no server.
        for (const char* f : {"Prod", "A", "B", "prod"})
            server[f] = create_server(h, std::string("in-") + f, {{"folderId", id[f]}});
    }

    // "@X" in an argument stands for the id of folder X.
    Json resolve(Json args) {
        // Only top-level values are replaced, and id.at throws on a name that was never created.
        for (auto& [k, v] : args.items())
            if (v.is_string() && v.get<std::string>().rfind("@", 0) == 0) v = id.at(v.get<std::string>().substr(1));
        return args;
    }
    std::optional<std::string> folder_of(const std::string& server_id) {
        Json f = h.ok("get_server", {{"id", server_id}})["folderId"];
        // A null folderId means the server sits at the root.
        if (f.is_null()) return std::nullopt;
        return f.get<std::string>();
    }
    // The tree's shape: every folder with its name and parent, timestamps left out.
    Json shape() {
        Json out = Json::array();
        // Entries are kept in the order list_folders returns them, so two snapshots match only if
        // that order is stable.
        for (const auto& f : h.ok("list_folders")) out.push_back({f["id"], f["name"], f["parentId"]});
        return out;
    }
    // Sorted because these checks do not depend on the order get_servers_in_folder returns.
    std::vector<std::string> sorted(Json ids) {
        std::vector<std::string> out = ids.get<std::vector<std::string>>();
        std::sort(out.begin(), out.end());
        return out;
    }

    CommandHarness h;
    std::map<std::string, std::string> id;
    std::map<std::string, std::string> server;
};

TEST_F(FolderTree, RulesOfTheTree) {
    struct Case {
        const char* command;
        Json args;
        const char* error;  // nullptr: succeeds
    };
    // Names clash only when exactly equal under one parent. PROD may sit beside Prod, Prod may
    // appear again inside Prod, an empty name is accepted, and renaming a folder to its own name
    // is fine; renaming prod to Prod, or Prod/prod to A, clashes. A move with no newParentId goes
    // to the root, where Prod/prod meets the top-level prod. A missing parent is reported before a
    // missing folder. Prod cannot be deleted while it has subfolders, and moving an unknown server
    // into an existing folder still succeeds.
    const Case cases[] = {
        {"create_folder",
         {{"name", "Prod"}},
         "Validation error: A folder with this name already exists in this location"},
        {"create_folder", {{"name", "PROD"}}, nullptr},
        {"create_folder", {{"name", "Prod"}, {"parentId", "@Prod"}}, nullptr},
        {"create_folder", {{"name", ""}}, nullptr},
        {"create_folder", {{"name", "x"}, {"parentId", "nope"}}, "Not found: Parent folder not found: nope"},
        {"rename_folder", {{"id", "@A"}, {"newName", "A"}}, nullptr},
        {"rename_folder",
         {{"id", "@prod"}, {"newName", "Prod"}},
         "Validation error: A folder with this name already exists in this location"},
        {"rename_folder",
         {{"id", "@Prod/prod"}, {"newName", "A"}},
         "Validation error: A folder with this name already exists in this location"},
        {"rename_folder", {{"id", "nope"}, {"newName", "x"}}, "Not found: Folder not found: nope"},
        {"move_folder",
         {{"id", "@Prod"}, {"newParentId", "@Prod"}},
         "Validation error: Cannot move folder into its own subfolder"},
        {"move_folder",
         {{"id", "@Prod"}, {"newParentId", "@B"}},
         "Validation error: Cannot move folder into its own subfolder"},
        {"move_folder",
         {{"id", "nope"}, {"newParentId", "nope-parent"}},
         "Not found: Parent folder not found: nope-parent"},
        {"move_folder", {{"id", "nope"}}, "Not found: Folder not found: nope"},
        {"move_folder",
         {{"id", "@Prod/prod"}},
         "Validation error: A folder with this name already exists in the target location"},
        {"move_folder", {{"id", "@B"}}, nullptr},
        {"move_folder", {{"id", "@A"}, {"newParentId", "@Prod"}}, nullptr},
        {"move_folder", {{"id", "@prod"}, {"newParentId", "@B"}}, nullptr},
        {"delete_folder",
         {{"id", "@Prod"}},
         "Validation error: Cannot delete folder with subfolders. Please delete or move subfolders first."},
        {"delete_folder", {{"id", "nope"}}, "Not found: Folder not found: nope"},
        {"get_folder", {{"id", "nope"}}, "Not found: Folder not found: nope"},
        {"move_server_to_folder", {{"serverId", "any"}, {"folderId", "nope"}}, "Not found: Folder not found: nope"},
        {"move_server_to_folder", {{"serverId", "no-such-server"}, {"folderId", "@A"}}, nullptr},
    };
    // The snapshot that every refused case is compared against.
    const Json before = shape();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        Answer a = h.call(c.command, resolve(c.args));
        if (c.error) {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.error(), c.error);
            EXPECT_EQ(shape(), before) << "a refused call changes nothing";
        } else {
            EXPECT_TRUE(a.ok) << a.error();
        }
        // Undo what a successful case changed, so each case meets the fixture as built.
        if (a.ok && std::string(c.command) == "create_folder") h.ok("delete_folder", {{"id", a.value["id"]}});
        // After any successful move, all three movable folders are put back: A under Prod, B under
        // A, and prod at the root. This runs even for folders the case did not move, so moving a
        // folder to where it already is must succeed.
        if (a.ok && std::string(c.command) == "move_folder") {
            std::map<std::string, std::string> parent = {{"B", "A"}, {"A", "Prod"}, {"prod", ""}};
            for (const auto& [name, p] : parent)
                h.ok("move_folder",
                     p.empty() ? Json{{"id", id[name]}} : Json{{"id", id[name]}, {"newParentId", id[p]}});
        }
    }
}

TEST_F(FolderTree, ListAndGet) {
    std::vector<std::string> names;
    for (const auto& f : h.ok("list_folders")) names.push_back(f["name"]);
    // Sorted by name with Prod before prod, as byte order places capitals first; both prod folders
    // appear.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "Prod", "prod", "prod"}));
    Json a = h.ok("get_folder", {{"id", id["A"]}});
    std::vector<std::string> keys;
    for (const auto& [k, v] : a.items()) keys.push_back(k);
    // The field order is compared too, so the answer must lay out its keys in exactly this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "parentId", "createdAt", "updatedAt", "color", "label",
                                              "terminalScheme"}));
    EXPECT_EQ(a["parentId"], id["Prod"]);
    EXPECT_TRUE(h.ok("get_folder", {{"id", id["Prod"]}})["parentId"].is_null());
}

// Without moveServersTo, a deleted folder's servers go to its parent, or to the root for a
// top-level folder. A can be deleted only because its subfolder B is already gone. By then A holds
// both its own server and B's, and moveServersTo sends both to Prod/prod.
TEST_F(FolderTree, DeleteMovesServersUp) {
    h.ok("delete_folder", {{"id", id["B"]}});
    EXPECT_EQ(folder_of(server["B"]), id["A"]) << "to the folder's parent";
    h.ok("delete_folder", {{"id", id["prod"]}});
    EXPECT_EQ(folder_of(server["prod"]), std::nullopt) << "a top-level folder's servers go to the root";
    h.ok("delete_folder", {{"id", id["A"]}, {"moveServersTo", id["Prod/prod"]}});
    EXPECT_EQ(folder_of(server["A"]), id["Prod/prod"]);
    EXPECT_EQ(folder_of(server["B"]), id["Prod/prod"]);
    EXPECT_EQ(h.fails("get_folder", {{"id", id["A"]}}), "Not found: Folder not found: " + id["A"]);
}

TEST_F(FolderTree, DeleteIntoAMissingFolderChangesNothing) {
    std::string error = h.fails("delete_folder", {{"id", id["B"]}, {"moveServersTo", "nope"}});
    // The missing target shows up only as the database's foreign key failure. The delete is undone
    // as a whole: the server stays in B and B still exists.
    EXPECT_EQ(error, "Database error: error returned from database: (code: 787) FOREIGN KEY constraint failed");
    EXPECT_EQ(folder_of(server["B"]), id["B"]);
    h.ok("get_folder", {{"id", id["B"]}});
}

TEST_F(FolderTree, ServersInAFolder) {
    // Without folderId only the root's own server is returned, even when recursive.
    EXPECT_EQ(h.ok("get_servers_in_folder", {{"recursive", true}}), Json::array({server["root"]}))
        << "no folder means the root only, recursive or not";
    EXPECT_EQ(h.ok("get_servers_in_folder", {{"folderId", id["A"]}, {"recursive", false}}), Json::array({server["A"]}));
    // A recursive listing of Prod reaches A and B below it, but not the server in the top-level
    // prod.
    EXPECT_EQ(sorted(h.ok("get_servers_in_folder", {{"folderId", id["Prod"]}, {"recursive", true}})),
              sorted(Json::array({server["Prod"], server["A"], server["B"]})));
    // An unknown folder gives an empty list, not an error.
    EXPECT_EQ(h.ok("get_servers_in_folder", {{"folderId", "nope"}, {"recursive", true}}), Json::array());
    // Omitting folderId moves the server to the root.
    h.ok("move_server_to_folder", {{"serverId", server["A"]}});
    EXPECT_EQ(folder_of(server["A"]), std::nullopt);
    // recursive has no default: leaving it out fails argument parsing with the message below.
    EXPECT_EQ(h.fails("get_servers_in_folder", {{"folderId", id["A"]}}),
              "invalid args `recursive` for command `get_servers_in_folder`: command get_servers_in_folder missing "
              "required key recursive");
}

TEST_F(FolderTree, AParentCycleInTheTableStillEnds) {
    // Points A's parent at B, its own child, forming a cycle A to B to A that the commands
    // themselves refuse to create.
    active_pool(h).execute("UPDATE folders SET parent_id = ? WHERE id = ?", id["B"], id["A"]);
    // The recursive listing still ends and names each server once.
    EXPECT_EQ(sorted(h.ok("get_servers_in_folder", {{"folderId", id["A"]}, {"recursive", true}})),
              sorted(Json::array({server["A"], server["B"]})));
    EXPECT_EQ(h.fails("move_folder", {{"id", id["A"]}, {"newParentId", id["B"]}}),
              "Validation error: Cannot move folder into its own subfolder");
}

// Twelve creates of the same name are started without waiting for one another; their callbacks
// update the counters under the mutex. Exactly one create may succeed, and every other one must
// fail with the name clash.
TEST(FolderTreeRace, ConcurrentCreatesKeepSiblingNamesUnique) {
    CommandHarness h;
    open_profile(h, "race");
    constexpr int kCalls = 12;
    std::mutex mu;
    std::condition_variable cv;
    int done = 0, succeeded = 0;
    std::vector<std::string> errors;
    for (int i = 0; i < kCalls; ++i) {
        h.dispatcher().invoke("create_folder", Json{{"name", "Same"}}, [&](bool ok, Json value) {
            std::lock_guard lock(mu);
            if (ok)
                ++succeeded;
            else
                errors.push_back(value.get<std::string>());
            ++done;
            cv.notify_all();
        });
    }
    std::unique_lock lock(mu);
    // done counts both successes and failures, so the wait ends after the last reply, whatever its
    // outcome.
    cv.wait(lock, [&] { return done == kCalls; });
    EXPECT_EQ(succeeded, 1);
    for (const auto& e : errors)
        EXPECT_EQ(e, "Validation error: A folder with this name already exists in this location");
    EXPECT_EQ(h.ok("list_folders").size(), 1u);
}

// A new profile lists no folders. Loading it again without its password locks it, and after logout
// there is no active profile at all.
TEST(FolderTreeEmpty, ListsNothingAndNeedsAnUnlockedProfile) {
    CommandHarness h;
    std::string profile = open_profile(h, "empty");
    EXPECT_EQ(h.ok("list_folders"), Json::array());
    h.ok("load_profile", {{"id", profile}});
    EXPECT_EQ(h.fails("create_folder", {{"name", "x"}}), "Authentication error: Profile is locked");
    h.ok("logout");
    EXPECT_EQ(h.fails("list_folders"), "Authentication error: No active profile");
}

}  // namespace
}  // namespace k5::test
