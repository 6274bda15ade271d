/*
 * Tests the local file commands through a command harness: listing a directory, finding the home
 * directory, reading and writing bytes, creating folders, renaming, and deleting one or many
 * entries. Each test builds its own entries under a fresh temporary directory, runs a command by
 * name with JSON arguments, and checks either the JSON it returns or the exact text it fails with.
 * Failure texts carry the system's message and error number, so each expected string also pins
 * down which system error is passed through.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/command_harness.hpp"
#include "support/files.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// Sets access and modification times together, in whole seconds. AT_SYMLINK_NOFOLLOW puts the
// times on a link itself, which is how a dangling link can be given a time at all.
void set_mtime(const fs::path& p, time_t seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Uses lstat rather than fs::exists so that a dangling link still counts as present and a link is
// checked as itself, not through its target.
bool exists_entry(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Each test gets its own harness and temporary folder; at() turns a name in that folder into the
// full path string the commands take.
class LocalFilesTest : public ::testing::Test {
protected:
    test::CommandHarness h;
    test::TempDir tmp;
    std::string at(const std::string& name) const { return (tmp / name).string(); }
};

TEST_F(LocalFilesTest, ListingDescribesEachEntryItselfInTheSharedOrder) {
    const fs::path root = tmp / "tree";
    fs::create_directories(root / "z");
    fs::create_directories(root / "Docs");
    test::write_file(root / "b", "hello");
    test::write_file(root / "A", "");
    test::write_file(root / "a", "");
    test::write_file(root / ".hidden", "x");
    // The name holds a byte that is not valid UTF-8; the listing shows it as the replacement
    // character, in both name and path.
    test::write_file(root /
                         "bad\xff"
                         "name",
                     "");
    test::write_file(root / "old", "");
    fs::create_symlink("z", root / "link-to-dir");
    fs::create_symlink("missing-target", root / "dangling");
    ::chmod((root / "b").c_str(), 0644);
    ::chmod((root / "A").c_str(), 055);
    ::chmod((root / "a").c_str(), 0);
    set_mtime(root / "b", 1700000000);
    // A time before the epoch, which the listing reports as "Unknown" rather than a formatted
    // time.
    set_mtime(root / "old", -315619200);  // 1960
    set_mtime(root / "dangling", 86400);

    // The trailing slash is kept in every listed path, so paths here are built from `dir`, which
    // ends in one.
    Json list = h.ok("get_local_directory", {{"path", root.string() + "/"}});

    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e["name"]);
    // "A" and "a" compare equal, so they keep the directory's own order.
    ASSERT_EQ(names.size(), 10u) << list.dump();
    // Only positions 3 and 4 ("A" and "a") are sorted, because their relative order is not fixed
    // by the listing. Everything else must already be in place: directories first, then the rest,
    // compared without case.
    std::sort(names.begin() + 3, names.begin() + 5);
    EXPECT_EQ(names, (std::vector<std::string>{"Docs", "z", ".hidden", "A", "a", "b", "bad\xEF\xBF\xBDname", "dangling",
                                               "link-to-dir", "old"}))
        << list.dump();

    // Returns a null Json when no entry has that name, so a missing entry fails the comparisons
    // below instead of throwing.
    auto entry = [&](const std::string& name) {
        for (const auto& e : list)
            if (e["name"] == name) return e;
        return Json();
    };
    const std::string dir = root.string() + "/";
    // Size 5 is the length of "hello". Permissions are the octal mode bits with no leading zeros:
    // 0644 gives "644", 055 gives "55", and 0 gives "0".
    EXPECT_EQ(entry("b").dump(), Json({{"name", "b"},
                                       {"path", dir + "b"},
                                       {"size", 5},
                                       {"modified", "2023-11-14 22:13:20"},
                                       {"is_directory", false},
                                       {"permissions", "644"}})
                                     .dump());
    EXPECT_EQ(entry("A")["permissions"], "55");
    EXPECT_EQ(entry("a")["permissions"], "0");
    EXPECT_EQ(entry("z")["is_directory"], true);
    EXPECT_EQ(entry("old")["modified"], "Unknown");
    EXPECT_EQ(entry("bad\xEF\xBF\xBDname")["path"], dir + "bad\xEF\xBF\xBDname");

    // Links are described by the link itself: never a directory, size equal to the length of its
    // target path, and the link's own permissions.
    Json link = entry("link-to-dir");
    EXPECT_EQ(link["is_directory"], false);
    EXPECT_EQ(link["size"], 1);  // the length of "z"
    EXPECT_EQ(link["permissions"], "777");
    Json dangling = entry("dangling");
    EXPECT_EQ(dangling["size"], std::string("missing-target").size());
    // The dangling link's time was set to 86400 seconds, one whole day after the epoch, which
    // shows that times are formatted in UTC.
    EXPECT_EQ(dangling["modified"], "1970-01-02 00:00:00");
}

// An empty folder lists as an empty array, not as a failure. A missing "path" key fails at
// argument decoding, before any file is touched.
TEST_F(LocalFilesTest, ListingFailures) {
    fs::create_directories(tmp / "empty");
    test::write_file(tmp / "file", "x");
    EXPECT_EQ(h.ok("get_local_directory", {{"path", at("empty")}}), Json::array());
    EXPECT_EQ(h.fails("get_local_directory", {{"path", at("file")}}),
              "Failed to read directory: Not a directory (os error 20)");
    EXPECT_EQ(h.fails("get_local_directory", {{"path", at("missing")}}),
              "Failed to read directory: No such file or directory (os error 2)");
    EXPECT_EQ(h.fails("get_local_directory", Json::object()),
              "invalid args `path` for command `get_local_directory`: command get_local_directory missing required "
              "key path");
}

// A non-empty HOME wins; an empty one falls back to the user database entry. The test puts back
// the caller's HOME, or unsets it, so later tests see it unchanged.
TEST_F(LocalFilesTest, HomeDirectoryFromHomeElseTheUserDatabase) {
    const char* saved = std::getenv("HOME");
    std::string saved_home = saved ? saved : "";
    ::setenv("HOME", "/some/where", 1);
    EXPECT_EQ(h.ok("get_home_directory"), "/some/where");
    ::setenv("HOME", "", 1);
    EXPECT_EQ(h.ok("get_home_directory"), ::getpwuid(::getuid())->pw_dir);
    if (saved)
        ::setenv("HOME", saved_home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// All 256 byte values are written and read back unchanged. Writes replace the whole file, so a
// shorter write and an empty one leave exactly their own bytes.
TEST_F(LocalFilesTest, BytesRoundTrip) {
    Json all = Json::array();
    for (int b = 0; b < 256; ++b) all.push_back(b);
    EXPECT_TRUE(h.ok("write_local_file", {{"path", at("bytes")}, {"content", all}}).is_null());
    EXPECT_EQ(fs::file_size(tmp / "bytes"), 256u);
    // The bytes come as a binary value, which the bridge hands the page as this array of numbers.
    EXPECT_EQ(decode_json<Json>(h.ok("read_local_file_bytes", {{"path", at("bytes")}})), all);

    // A shorter write truncates what was there.
    h.ok("write_local_file", {{"path", at("bytes")}, {"content", {104, 105}}});
    EXPECT_EQ(test::read_file(tmp / "bytes"), "hi");
    h.ok("write_local_file", {{"path", at("bytes")}, {"content", Json::array()}});
    EXPECT_EQ(fs::file_size(tmp / "bytes"), 0u);
    EXPECT_EQ(decode_json<Json>(h.ok("read_local_file_bytes", {{"path", at("bytes")}})), Json::array());
}

TEST_F(LocalFilesTest, ReadAndWriteFailures) {
    fs::create_directories(tmp / "dir");
    EXPECT_EQ(h.fails("read_local_file_bytes", {{"path", at("dir")}}),
              "Failed to read file: Is a directory (os error 21)");
    EXPECT_EQ(h.fails("read_local_file_bytes", {{"path", at("missing")}}),
              "Failed to read file: No such file or directory (os error 2)");
    EXPECT_EQ(h.fails("write_local_file", {{"path", at("no/parent")}, {"content", {1}}}),
              "Failed to write file: No such file or directory (os error 2)");
    // A value that is not a byte is refused before anything is written.
    EXPECT_EQ(h.fails("write_local_file", {{"path", at("new")}, {"content", {1, 256}}}),
              "invalid args `content` for command `write_local_file`: invalid value: integer `256`, expected u8");
    EXPECT_FALSE(exists_entry(tmp / "new"));
}

// Creating a folder also makes missing parents and succeeds on one that already exists. It fails
// on an existing file and on a path that runs through a file.
TEST_F(LocalFilesTest, CreateFolder) {
    EXPECT_TRUE(h.ok("create_local_folder", {{"path", at("a/b/c")}}).is_null());
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
    EXPECT_TRUE(h.ok("create_local_folder", {{"path", at("a/b")}}).is_null());
    test::write_file(tmp / "plain", "");
    EXPECT_EQ(h.fails("create_local_folder", {{"path", at("plain")}}),
              "Failed to create folder: File exists (os error 17)");
    EXPECT_EQ(h.fails("create_local_folder", {{"path", at("plain/sub")}}),
              "Failed to create folder: Not a directory (os error 20)");
}

// Renaming onto an existing file replaces it. Renaming a directory onto a non-empty directory
// fails, which leaves both in place.
TEST_F(LocalFilesTest, RenameReplacesTheTarget) {
    test::write_file(tmp / "from", "new");
    test::write_file(tmp / "to", "old");
    EXPECT_TRUE(h.ok("rename_local_file", {{"oldPath", at("from")}, {"newPath", at("to")}}).is_null());
    EXPECT_EQ(test::read_file(tmp / "to"), "new");
    EXPECT_FALSE(exists_entry(tmp / "from"));
    EXPECT_EQ(h.fails("rename_local_file", {{"oldPath", at("from")}, {"newPath", at("to")}}),
              "Failed to rename file: No such file or directory (os error 2)");
    fs::create_directories(tmp / "full/x");
    fs::create_directories(tmp / "d");
    EXPECT_EQ(h.fails("rename_local_file", {{"oldPath", at("d")}, {"newPath", at("full")}}),
              "Failed to rename file: Directory not empty (os error 39)");
}

// Removes plain files and dangling links alike, but refuses a directory; deleting the same file a
// second time fails.
TEST_F(LocalFilesTest, DeleteOneFile) {
    test::write_file(tmp / "f", "");
    fs::create_directories(tmp / "dir");
    fs::create_symlink("nowhere", tmp / "dangling");
    EXPECT_TRUE(h.ok("delete_local_file", {{"path", at("f")}}).is_null());
    EXPECT_TRUE(h.ok("delete_local_file", {{"path", at("dangling")}}).is_null());
    EXPECT_FALSE(exists_entry(tmp / "f"));
    EXPECT_FALSE(exists_entry(tmp / "dangling"));
    EXPECT_EQ(h.fails("delete_local_file", {{"path", at("dir")}}),
              "Failed to delete file: Is a directory (os error 21)");
    EXPECT_EQ(h.fails("delete_local_file", {{"path", at("f")}}),
              "Failed to delete file: No such file or directory (os error 2)");
}

// Paths are handled in order: "file" and the whole "tree" are gone before "missing" fails, and
// "after" is never reached. The link inside "tree" is removed without following it, so
// "outside/keep" survives.
TEST_F(LocalFilesTest, DeleteManyStopsAtTheFirstFailure) {
    test::write_file(tmp / "file", "");
    fs::create_directories(tmp / "tree/sub");
    test::write_file(tmp / "tree/sub/x", "");
    fs::create_directories(tmp / "outside");
    test::write_file(tmp / "outside/keep", "");
    fs::create_symlink(tmp / "outside", tmp / "tree/link");  // removed as a link, never followed
    test::write_file(tmp / "after", "");

    EXPECT_EQ(h.fails("delete_local_files", {{"paths", {at("file"), at("tree"), at("missing"), at("after")}}}),
              "Failed to get metadata: No such file or directory (os error 2)");
    EXPECT_FALSE(exists_entry(tmp / "file"));
    EXPECT_FALSE(exists_entry(tmp / "tree"));
    EXPECT_TRUE(exists_entry(tmp / "outside/keep"));
    EXPECT_TRUE(exists_entry(tmp / "after"));
}

// Links to a directory are unlinked, not emptied, and an empty list of paths succeeds without
// doing anything.
TEST_F(LocalFilesTest, DeleteManyRemovesLinksThemselves) {
    fs::create_directories(tmp / "target");
    test::write_file(tmp / "target/keep", "");
    fs::create_symlink(tmp / "target", tmp / "dir-link");
    fs::create_symlink("nowhere", tmp / "dangling");
    EXPECT_TRUE(h.ok("delete_local_files", {{"paths", {at("dir-link"), at("dangling")}}}).is_null());
    EXPECT_FALSE(exists_entry(tmp / "dir-link"));
    EXPECT_FALSE(exists_entry(tmp / "dangling"));
    EXPECT_TRUE(exists_entry(tmp / "target/keep"));
    EXPECT_TRUE(h.ok("delete_local_files", {{"paths", Json::array()}}).is_null());
}

}  // namespace
}  // namespace k5
