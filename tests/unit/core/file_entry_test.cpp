/*
 * Checks two behaviours of FileEntry: its JSON form, compared as one exact dumped string so key
 * names and their order both count, and sort_entries, driven by a table of input lists and the
 * names expected after sorting. Together the rows show the order: directories come before files,
 * names compare by their lower-cased UTF-8 bytes, and entries whose keys tie keep their input
 * order.
 */
#include "core/file_entry.hpp"

#include <gtest/gtest.h>

namespace k5 {
namespace {

// Only the name and the directory flag vary between entries built here, so the sort order can
// hinge on nothing else.
FileEntry file(std::string name) { return {name, "/d/" + name, 1, "2024-01-01 00:00:00", false, "644"}; }
FileEntry dir(std::string name) { return {name, "/d/" + name, 0, "2024-01-01 00:00:00", true, "755"}; }

// Reduces entries to their names so that a failing row prints a readable list.
std::vector<std::string> names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}

TEST(FileEntry, JsonKeysAreSnakeCaseInFieldOrder) {
    FileEntry e{"a.txt", "/x/a.txt", 12, "2024-05-06 07:08:09", false, "644"};
    // The whole string is compared, so a renamed key, a reordered field or a size written as text
    // would each fail.
    EXPECT_EQ(to_json(e).dump(), R"({"name":"a.txt","path":"/x/a.txt","size":12,"modified":"2024-05-06 07:08:09",)"
                                 R"("is_directory":false,"permissions":"644"})");
}

TEST(FileEntry, SortOrder) {
    struct Case {
        const char* what;
        std::vector<FileEntry> input;
        std::vector<std::string> expected;
    };
    // In the first row A and a tie once lower-cased and keep their input order, giving z (the only
    // directory), A, a, b.
    const std::vector<Case> cases = {
        {"directories first, equal names keep their order",
         {file("b"), file("A"), file("a"), dir("z")},
         {"z", "A", "a", "b"}},
        {"equal keys in the other order stay put", {file("a"), file("A")}, {"a", "A"}},
        {"directories sorted among themselves",
         {dir("src"), file("0"), dir("Build"), dir(".git")},
         {".git", "Build", "src", "0"}},
        // Lower-cased first: the raw bytes of "Äb" (C3 84) sort before "äa" (C3 A4).
        {"non-ASCII letters are lower-cased", {file("Äb"), file("äa")}, {"äa", "Äb"}},
        // Full mapping: U+0130 becomes "i" plus a combining dot, which sorts after "ib".
        {"full Unicode lower-casing", {file("İa"), file("ib")}, {"ib", "İa"}},
        {"compared as UTF-8 bytes, not by collation", {file("é"), file("f"), file("E")}, {"E", "f", "é"}},
        {"empty list", {}, {}},
    };
    for (const auto& c : cases) {
        // Copied because sort_entries reorders its argument in place and the table is const.
        auto entries = c.input;
        sort_entries(entries);
        // The row's description is streamed into the failure message to say which row failed.
        EXPECT_EQ(names(entries), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace k5
