// Folder compare and synchronisation through the commands, a local folder against one on a real sshd, with
// SFTP and on a server without it (SCP and commands over exec channels).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/command_harness.hpp"
#include "support/files.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using test::SshdServer;

// Base modification time in seconds; rows add 1 to stay within the compare's tolerance or 100 to
// fall outside it.
constexpr std::int64_t kT = 1'700'000'000;

// Every test runs twice, against a server with an SFTP subsystem and one without.
enum class Peer { Sftp, NoSftp };

// A file with that content and modification time; on the remote side the test user's own, so that the
// server may replace it and set its time.
void remote_folder(const fs::path& p) {
    // The folder too is handed to the test user, so that the server can create and remove entries
    // in it.
    fs::create_directories(p);
    const auto user = SshdServer::test_user();
    ::chown(p.c_str(), user.uid, user.gid);
}

// On the remote side parent folders are made through remote_folder so they get the same owner.
void put(const fs::path& p, const std::string& content, std::int64_t mtime, bool remote) {
    if (remote)
        remote_folder(p.parent_path());
    else
        fs::create_directories(p.parent_path());
    test::write_file(p, content);
    // Access and modification times are both set to mtime with no nanoseconds, and a link would
    // keep its own times rather than its target's.
    struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
    // The chown comes last, after the write and the time change, which run as the test process.
    if (remote) {
        const auto user = SshdServer::test_user();
        ::chown(p.c_str(), user.uid, user.gid);
    }
}

class FolderSyncTest : public ::testing::TestWithParam<Peer> {
protected:
    // The test is skipped when no sshd can be run. tmp is opened to 0755 so the test user can
    // reach remote beneath it. The profile is then created and authenticated before the server
    // record is saved, and server_id keeps that record's id for the compare requests.
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        ::chmod(tmp.path().c_str(), 0755);
        local = tmp / "local";
        remote = tmp / "remote";
        fs::create_directories(local);
        remote_folder(remote);
        server = std::make_unique<SshdServer>(
            test::SshdOptions{.sftp_subsystem = GetParam() == Peer::Sftp ? "internal-sftp" : ""});
        // Puts the server's host key into the data folder's known_hosts file.
        server->trust_in(h.data_dir() / "known_hosts");
        h.ok("create_profile", {{"displayName", "Work"}, {"password", "Passw0rdX"}, {"migrateLegacy", false}});
        h.ok("authenticate", {{"password", "Passw0rdX"}});
        server_id = h.ok("create_server", {{"server", test::sshd_server_input(*server)}})["id"].get<std::string>();
    }

    // The local folder is always left and the remote one always right; compareId names the plan
    // that a later folder_sync_run uses.
    Json compare(const std::string& id, const std::string& direction = "left_to_right", bool deletes = false,
                 bool content = false) {
        return h.ok("folder_compare", {{"compareId", id},
                                       {"left", {{"serverId", nullptr}, {"path", local.string()}}},
                                       {"right", {{"serverId", server_id}, {"path", remote.string()}}},
                                       {"direction", direction},
                                       {"deletes", deletes},
                                       {"contentCheck", content}});
    }
    // Maps each listed entry's path to its state; entries that compare the same are not listed, so
    // a missing path means same.
    static std::map<std::string, std::string> states(const Json& answer) {
        std::map<std::string, std::string> out;
        for (const auto& e : answer["comparison"]["entries"]) out[e["path"]] = e["state"];
        return out;
    }
    static std::size_t count_of(const Json& answer, const char* state) {
        return answer["comparison"]["summary"][state]["count"].get<std::size_t>();
    }

    test::TempDir tmp;
    fs::path local, remote;
    std::unique_ptr<SshdServer> server;
    test::CommandHarness h;
    std::string server_id;
};

TEST_P(FolderSyncTest, TableOfCompareCases) {
    put(local / "only_left.txt", "L", kT, false);
    put(remote / "only_right.txt", "R", kT, true);
    put(local / "left_newer.txt", "new", kT + 100, false);
    put(remote / "left_newer.txt", "old", kT, true);
    put(local / "right_newer.txt", "old", kT, false);
    put(remote / "right_newer.txt", "new", kT + 100, true);
    put(local / "within_tolerance.txt", "same", kT + 1, false);
    put(remote / "within_tolerance.txt", "same", kT, true);
    put(local / "other_bytes.txt", "abcd", kT, false);
    put(remote / "other_bytes.txt", "abce", kT, true);
    put(local / "other_size.txt", "abc", kT, false);
    put(remote / "other_size.txt", "abcdef", kT, true);
    put(local / "sub" / "deep.txt", "deep", kT, false);
    put(remote / "sub" / "deep.txt", "deep", kT, true);
    put(local / "target.txt", "t", kT, false);
    fs::create_symlink("target.txt", local / "link_to_file");
    put(remote / "link_to_file", "t", kT, true);
    // A link to a folder on the right and a dangling link on the left both come out as skipped.
    fs::create_symlink("sub", remote / "link_to_folder");
    fs::create_symlink("nowhere", local / "dangling");
    fs::create_directories(local / "empty_left");
    fs::create_directories(local / "empty_both");
    remote_folder(remote / "empty_both");
    put(local / "file_vs_folder", "f", kT, false);
    remote_folder(remote / "file_vs_folder");

    struct Case {
        const char* path;
        const char* without_check;
        const char* with_check;
    };
    const Case cases[] = {
        {"only_left.txt", "left_only", "left_only"},
        {"only_right.txt", "right_only", "right_only"},
        {"left_newer.txt", "left_newer", "left_newer"},
        {"right_newer.txt", "right_newer", "right_newer"},
        {"within_tolerance.txt", nullptr, nullptr},  // the same: counted, not listed
        {"other_bytes.txt", nullptr, "content_differs"},
        {"other_size.txt", "size_differs", "size_differs"},
        {"sub/deep.txt", nullptr, nullptr},
        {"link_to_file", nullptr, nullptr},  // compared as the file it leads to
        {"target.txt", "left_only", "left_only"},
        {"link_to_folder", "skipped", "skipped"},
        {"dangling", "skipped", "skipped"},
        {"empty_left", "left_only", "left_only"},
        {"empty_both", nullptr, nullptr},
        {"file_vs_folder", "conflict", "conflict"},
    };
    // c1 compares size and time only; c2 adds the content check, which alone turns other_bytes.txt
    // (same size and time, other bytes) into content_differs.
    auto plain = states(compare("c1"));
    auto checked = states(compare("c2", "left_to_right", false, true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A path missing from the map reads as empty, which matches a null in the table.
        EXPECT_EQ(plain.count(c.path) ? plain[c.path] : "", c.without_check ? c.without_check : "");
        EXPECT_EQ(checked.count(c.path) ? checked[c.path] : "", c.with_check ? c.with_check : "");
    }
    // The content check's last counts of each side: every entry read, the four same-looking files hashed.
    std::map<std::string, Json> last;
    // Only the c2 events are kept, each overwriting the one before for its side, so last holds the
    // final counts.
    for (const auto& [name, payload] : h.sink.events())
        if (name == "folder-compare-progress" && payload["compare_id"] == "c2") last[payload["side"]] = payload;
    for (const char* side : {"left", "right"}) {
        SCOPED_TRACE(side);
        // hashed equals to_hash, so hashing finished for every file that looked the same.
        EXPECT_EQ(last[side]["hashed"], 4u);
        EXPECT_EQ(last[side]["to_hash"], 4u);
        // If each folder, file and link counts once, the right side holds 12 entries and the left
        // 14, so 12 is a bound both sides must reach.
        EXPECT_GE(last[side]["entries"], 12u);
    }
    // c3 repeats the plain compare so its summary can be read.
    auto answer = compare("c3");
    EXPECT_EQ(count_of(answer, "same"), 4u);  // within_tolerance, other_bytes, deep, link_to_file
    // Bytes are summed sizes, one byte each here; the empty_left folder adds none.
    EXPECT_EQ(answer["comparison"]["summary"]["left_only"]["bytes"], 2u);  // only_left.txt, target.txt
}

TEST_P(FolderSyncTest, BothWaysThenNothingToDo) {
    put(local / "a.txt", "local new", kT + 100, false);
    put(remote / "a.txt", "remote old", kT, true);
    put(local / "b.txt", "local old", kT, false);
    put(remote / "b.txt", "remote new", kT + 100, true);
    put(local / "dir" / "only_local.txt", "L", kT, false);
    put(remote / "rdir" / "only_remote.txt", "R", kT, true);
    fs::create_directories(local / "empty");

    // Both ways: the newer side wins for a.txt and b.txt, and one-sided files and folders go
    // across.
    auto plan = compare("c1", "both");
    EXPECT_EQ(plan["plan"]["actions"].size(), 7u) << plan["plan"].dump();  // 3 folders, 4 copies
    // The run carries out the plan stored under c1; copied counts files only, not the three
    // folders.
    auto outcome = h.ok("folder_sync_run", {{"compareId", "c1"}, {"transferId", "t1"}});
    EXPECT_EQ(outcome["copied"], 4u);
    EXPECT_EQ(test::read_file(remote / "a.txt"), "local new");
    EXPECT_EQ(test::read_file(local / "b.txt"), "remote new");
    EXPECT_EQ(test::read_file(remote / "dir" / "only_local.txt"), "L");
    EXPECT_EQ(test::read_file(local / "rdir" / "only_remote.txt"), "R");
    EXPECT_TRUE(fs::is_directory(remote / "empty"));

    // A fresh compare after the run plans nothing and lists no entries, so the copies now match in
    // size and in time.
    auto again = compare("c2", "both");
    EXPECT_EQ(again["plan"]["actions"].size(), 0u) << again.dump();
    EXPECT_EQ(again["comparison"]["entries"].size(), 0u) << again.dump();
    // A plan runs once.
    EXPECT_NE(h.fails("folder_sync_run", {{"compareId", "c1"}, {"transferId", "t2"}}).find("compare the folders again"),
              std::string::npos);
}

TEST_P(FolderSyncTest, MirrorDeletesOnlyWhenTicked) {
    put(local / "keep.txt", "k", kT, false);
    put(remote / "extra.txt", "x", kT, true);
    put(remote / "extra_dir" / "inner.txt", "x", kT, true);

    // Without deletes the three right-only entries, extra.txt, extra_dir and its inner.txt, are
    // listed as left alone.
    auto plan = compare("c1", "left_to_right", false);
    EXPECT_EQ(plan["plan"]["left_alone"].size(), 3u);
    h.ok("folder_sync_run", {{"compareId", "c1"}, {"transferId", "t1"}});
    EXPECT_TRUE(fs::exists(remote / "extra.txt"));
    EXPECT_EQ(test::read_file(remote / "keep.txt"), "k");

    plan = compare("c2", "left_to_right", true);
    ASSERT_EQ(plan["plan"]["actions"].size(), 2u) << plan.dump();  // the file and the whole folder
    for (const auto& a : plan["plan"]["actions"]) EXPECT_EQ(a["op"], "delete");
    h.ok("folder_sync_run", {{"compareId", "c2"}, {"transferId", "t2"}});
    EXPECT_FALSE(fs::exists(remote / "extra.txt"));
    EXPECT_FALSE(fs::exists(remote / "extra_dir"));
    EXPECT_TRUE(fs::exists(local / "keep.txt"));

    // The other way round, nothing local goes unless ticked either.
    put(local / "local_only.txt", "l", kT, false);
    put(remote / "back.txt", "b", kT, true);
    // Right to left copies back.txt down, and local_only.txt stays because deletes is off.
    compare("c3", "right_to_left", false);
    h.ok("folder_sync_run", {{"compareId", "c3"}, {"transferId", "t3"}});
    EXPECT_TRUE(fs::exists(local / "local_only.txt"));
    EXPECT_EQ(test::read_file(local / "back.txt"), "b");
}

// A saved pair holds left, right and direction as JSON text, and running it compares and syncs in
// one command.
TEST_P(FolderSyncTest, SavedPairRunsInOneAction) {
    put(local / "site" / "index.html", "<p>", kT, false);
    Json pair_text = {{"left", {{"serverId", nullptr}, {"path", local.string()}}},
                      {"right", {{"serverId", server_id}, {"path", remote.string()}}},
                      {"direction", "left_to_right"}};
    auto pair = h.ok("create_vault_sync_pair", {{"input", {{"name", "site"}, {"pair", pair_text.dump()}}}});
    // The first run copies index.html; the second, compared afresh, plans nothing.
    auto first = h.ok("folder_sync_pair_run", {{"pairId", pair["id"]}, {"transferId", "p1"}});
    EXPECT_EQ(first["outcome"]["copied"], 1u);
    EXPECT_EQ(test::read_file(remote / "site" / "index.html"), "<p>");
    auto second = h.ok("folder_sync_pair_run", {{"pairId", pair["id"]}, {"transferId", "p2"}});
    EXPECT_EQ(second["plan"]["actions"].size(), 0u);
    // An unknown pair id fails with a message that is not empty.
    EXPECT_NE(h.fails("folder_sync_pair_run", {{"pairId", "nope"}, {"transferId", "p3"}}), "");
}

// The parameter names become the suffixes of the test names.
INSTANTIATE_TEST_SUITE_P(Peers, FolderSyncTest, ::testing::Values(Peer::Sftp, Peer::NoSftp),
                         [](const auto& info) { return info.param == Peer::Sftp ? "Sftp" : "NoSftp"; });

}  // namespace
}  // namespace k5
