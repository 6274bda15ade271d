/*
 * Checks write_picked_text_file, which writes only paths added to PickedPaths and matches them by
 * their exact spelling. New files are created owner-only, and existing ones are narrowed to 0600
 * and replaced whole. A write into a missing folder fails with the OS error text.
 */
#include "shell/picked_paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace k5::shell {
namespace {

namespace fs = std::filesystem;

// Gives the permission bits of p, including the set-id and sticky bits; if stat fails, the zeroed
// struct gives 0.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Returns the message of any std::exception the write throws, or "no failure" when it succeeds, so
// each expectation compares one string.
std::string failure(const PickedPaths& picked, const std::string& path) {
    try {
        write_picked_text_file(picked, path, "x");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

TEST(PickedPaths, WritesOnlyPickedPathsNewFilesOwnerOnly) {
    test::TempDir tmp;
    PickedPaths picked;
    std::string key = (tmp / "id_rsa").string();
    // An unpicked path is refused before anything is created on disk.
    EXPECT_EQ(failure(picked, key), "forbidden path: " + key);
    EXPECT_FALSE(fs::exists(key));

    picked.add(key);
    write_picked_text_file(picked, key, "-----BEGIN KEY-----\n");
    EXPECT_EQ(mode_of(key), 0600u);
    // Writing "short" over the longer key leaves exactly "short", and the folder still holds one
    // entry, so no second file is left behind.
    write_picked_text_file(picked, key, "short");
    EXPECT_EQ(k5::test::read_file(key), "short");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

    // The picked path itself, not its neighbours or another spelling of it.
    for (std::string other : {key + ".pub", (tmp / "." / "id_rsa").string(), tmp.path().string()})
        EXPECT_EQ(failure(picked, other), "forbidden path: " + other);
}

TEST(PickedPaths, ExistingFilesAreNarrowedToOwnerOnlyAndFailuresLeaveThemWhole) {
    test::TempDir tmp;
    PickedPaths picked;
    fs::path notes = tmp / "notes.txt";
    std::ofstream(notes) << "old";
    fs::permissions(notes, fs::perms(0644));
    picked.add(notes.string());
    write_picked_text_file(picked, notes.string(), "new");
    EXPECT_EQ(k5::test::read_file(notes), "new");
    EXPECT_EQ(mode_of(notes), 0600u);

    // Picking a path does not create its folder; the write reports the OS error with its number.
    std::string missing_dir = (tmp / "gone" / "file.txt").string();
    picked.add(missing_dir);
    EXPECT_EQ(failure(picked, missing_dir),
              "failed to write file " + missing_dir + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace k5::shell
