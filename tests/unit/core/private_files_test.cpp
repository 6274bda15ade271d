/*
 * Covers the helpers that make data folders and database files owner-only, and read_whole_file
 * with its size limit. The permission tests clear the umask through the Umask guard, so any
 * narrowing seen comes from the helpers and not from process defaults, and they read modes back
 * with lstat. The read test is a table of paths and limits, each expecting either the content or a
 * FileReadError with an exact message.
 */
#include "core/private_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "core/file_io.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// lstat reports a link's own mode instead of following it; the mask keeps the permission, setuid,
// setgid and sticky bits and drops the file type.
mode_t mode_of(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class Umask {
public:
    // umask returns the previous mask, which is kept and put back on destruction.
    explicit Umask(mode_t m) : old_(::umask(m)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(PrivateFiles, FoldersAndDatabasesArePrivateWhateverTheUmask) {
    // With a umask of 0 new files get every bit asked for, so the 0700 and 0600 seen below come
    // from the helpers themselves.
    Umask wide(0);
    test::TempDir tmp;
    fs::path data = tmp / "share/app";
    ensure_private_directory(data);
    EXPECT_EQ(mode_of(tmp / "share"), 0700u);
    EXPECT_EQ(mode_of(data), 0700u);

    ::chmod(data.c_str(), 0755);
    ensure_private_directory(data);  // an existing folder is narrowed
    EXPECT_EQ(mode_of(data), 0700u);

    fs::path db = data / "p.db";
    // A new database file comes out 0600 even with no umask narrowing it.
    ensure_private_database_file(db);
    EXPECT_EQ(mode_of(db), 0600u);
    // The -wal file is made afterwards to show that the next call narrows the side file next to
    // the database as well as the named file.
    test::write_file(data / "p.db-wal", "");
    ::chmod(db.c_str(), 0644);
    ::chmod((data / "p.db-wal").c_str(), 0666);
    ensure_private_database_file(db);
    EXPECT_EQ(mode_of(db), 0600u);
    EXPECT_EQ(mode_of(data / "p.db-wal"), 0600u);

    test::write_file(tmp / "a-file", "");
    // A path that already exists as a regular file is refused with system_error rather than turned
    // into a folder.
    EXPECT_THROW(ensure_private_directory(tmp / "a-file"), std::system_error);
}

TEST(PrivateFiles, NarrowingATreeLeavesLinksAndTheirTargetsAlone) {
    Umask wide(0);
    test::TempDir tmp;
    fs::create_directories(tmp / "root/sub");
    test::write_file(tmp / "root/sub/f", "");
    test::write_file(tmp / "outside", "");
    ::chmod((tmp / "root/sub").c_str(), 0755);
    ::chmod((tmp / "root/sub/f").c_str(), 0644);
    ::chmod((tmp / "outside").c_str(), 0644);
    // The link inside the tree leads to a file outside it; outside still being 0644 afterwards
    // shows that narrowing did not follow the link.
    fs::create_symlink(tmp / "outside", tmp / "root/link");
    narrow_private_tree(tmp / "root");
    EXPECT_EQ(mode_of(tmp / "root"), 0700u);
    EXPECT_EQ(mode_of(tmp / "root/sub"), 0700u);
    EXPECT_EQ(mode_of(tmp / "root/sub/f"), 0600u);
    EXPECT_EQ(mode_of(tmp / "outside"), 0644u);
    // A missing root returns without throwing.
    narrow_private_tree(tmp / "missing");  // nothing to do
}

TEST(WholeFileRead, OnlyRegularFilesUpToTheLimit) {
    test::TempDir tmp;
    test::write_file(tmp / "five", "12345");
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::uint64_t limit;
        std::optional<std::string> content;  // else the refusal
        std::string refusal;
    };
    // Five bytes pass with a limit of 5 and are refused with a limit of 4, so the limit is
    // inclusive.
    const Case cases[] = {
        {tmp / "five", 5, "12345", ""},
        {tmp / "five", 4, std::nullopt, "larger than the 4 bytes limit"},
        {tmp / "five", 1 << 20, "12345", ""},
        {tmp.path(), 1 << 20, std::nullopt, "Is a directory (os error 21)"},
        {tmp / "fifo", 1 << 20, std::nullopt, "not a regular file"},
        {"/dev/zero", 1 << 20, std::nullopt, "not a regular file"},
        {tmp / "missing", 1 << 20, std::nullopt, "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + " limit " + std::to_string(c.limit));
        try {
            std::string got = read_whole_file(c.path, c.limit);
            EXPECT_EQ(std::optional<std::string>(got), c.content);
        } catch (const FileReadError& e) {
            EXPECT_FALSE(c.content);
            EXPECT_EQ(e.what(), c.refusal);
        }
    }
    // 512 << 20 is a whole number of MiB and prints as such; 1000, below 1024, stays in bytes.
    EXPECT_EQ(byte_size_text(512ull << 20), "512 MiB");
    EXPECT_EQ(byte_size_text(64 << 10), "64 KiB");
    EXPECT_EQ(byte_size_text(1000), "1000 bytes");
}

}  // namespace
}  // namespace k5
