/*
 * Checks parse_list_line, which turns one line of a Unix-style directory listing into an entry of
 * a given directory or yields nothing, and to_json, which turns an entry into an object with a
 * fixed key order. Each table row gives a line, its directory and the expected entry, and the loop
 * compares field by field.
 */
#include <gtest/gtest.h>

#include "remote/ftp/ftp_listing.hpp"

namespace k5::ftp {
namespace {

// One table row: `yields` says whether the line gives an entry, the rest describe that entry, and
// an empty `modified` or `permissions` leaves that field unchecked.
struct LineCase {
    const char* line;
    const char* dir;
    bool yields;
    const char* name = "";
    const char* path = "";
    std::uint64_t size = 0;
    bool is_directory = false;
    const char* modified = "";
    const char* permissions = "";
};

TEST(FtpListing, LinesBecomeEntries) {
    // Spaces inside and after a name are kept, and one separator after the date is dropped, so two
    // spaces before "two leading" leave one. A symlink's name ends before " -> ", while a plain
    // file keeps the arrow. A size that isn't plain digits, with an optional leading +, or that
    // overflows 64 bits reads as 0. A trailing / or an empty directory joins without doubling the
    // slash. Lines with no name, . and .., a total line and a DOS-style line yield nothing.
    const LineCase cases[] = {
        {"drwxr-xr-x 2 ann staff 4096 Jan 5 10:00 my  docs", "/home/ann", true, "my  docs", "/home/ann/my  docs", 4096,
         true, "Jan 5 10:00", "drwxr-xr-x"},
        {"-rw-r--r--   1 root     root            9 Dec 14 14:10 bin.dat", "/pub/", true, "bin.dat", "/pub/bin.dat", 9,
         false, "Dec 14 14:10", "-rw-r--r--"},
        {"-rw-r--r-- 1 a b 3 Jan 1 2024 a.txt", "/", true, "a.txt", "/a.txt", 3, false, "Jan 1 2024", "-rw-r--r--"},
        {"-rw-r--r-- 1 a b 3 Jan 1 2024 a.txt", "", true, "a.txt", "/a.txt", 3, false, "Jan 1 2024", "-rw-r--r--"},
        {"-rw-r--r-- 1 a b 3 Jan  1  2024  two leading", "d", true, " two leading", "d/ two leading", 3, false,
         "Jan 1 2024", "-rw-r--r--"},
        {"-rw-r--r-- 1 a b 3 Jan 1 2024 trailing  ", "/d", true, "trailing  ", "/d/trailing  ", 3},
        {"lrwxrwxrwx 1 root root 7 Jan 1 2024 bin -> usr/bin", "/", true, "bin", "/bin", 7, false, "Jan 1 2024",
         "lrwxrwxrwx"},
        {"-rw-r--r-- 1 a b 3 Jan 1 2024 not -> a link", "/", true, "not -> a link", "/not -> a link", 3},
        {"-rw-r--r-- 1 a b 1,024 Jan 1 2024 f", "/", true, "f", "/f", 0},
        {"-rw-r--r-- 1 a b +12 Jan 1 2024 f", "/", true, "f", "/f", 12},
        {"-rw-r--r-- 1 a b 18446744073709551615 Jan 1 2024 f", "/", true, "f", "/f", 18446744073709551615u},
        {"-rw-r--r-- 1 a b 18446744073709551616 Jan 1 2024 f", "/", true, "f", "/f", 0},
        {"-rw-r--r-- 1 a b + Jan 1 2024 f", "/", true, "f", "/f", 0},
        {"-rw-r--r--\xC2\xA0"
         "1 a b 5 Jan 1 2024\xE3\x80\x80wide",
         "/", true, "wide", "/wide", 5, false, "Jan 1 2024", "-rw-r--r--"},
        {"\t-rw-r--r-- 1 a b 5 Jan 1 2024 \xC3\xA9t\xC3\xA9", "/", true, "\xC3\xA9t\xC3\xA9", "/\xC3\xA9t\xC3\xA9", 5},
        {"lrwxrwxrwx 1 a b 7 Jan 1 2024 bin  -> usr/bin", "/", true, "bin ", "/bin ", 7},
        {"lrwxrwxrwx 1 a b 7 Jan 1 2024  -> usr/bin", "/pub", false},  // no name: not the folder itself
        {"drwxr-xr-x 2 a b 4096 Jan 1 2024 .", "/", false},
        {"drwxr-xr-x 2 a b 4096 Jan 1 2024 ..", "/", false},
        {"total 8", "/", false},
        {"01-05-24  10:00AM       <DIR>          docs", "/", false},
        {"-rw-r--r-- 1 a b 3 Jan 1 2024", "/", false},
    };
    // ASSERT stops a row whose yield is wrong, so the field checks only run on an entry that
    // exists; SCOPED_TRACE names the failing line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto f = parse_list_line(c.line, c.dir);
        ASSERT_EQ(f.has_value(), c.yields);
        if (!f) continue;
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->path, c.path);
        EXPECT_EQ(f->size, c.size);
        EXPECT_EQ(f->is_directory, c.is_directory);
        if (*c.modified) {
            EXPECT_EQ(f->modified, c.modified);
        }
        if (*c.permissions) {
            EXPECT_EQ(f->permissions, c.permissions);
        }
    }
}

// to_json must keep the fields in declaration order, the same order the commands test expects for
// listing entries.
TEST(FtpListing, JsonKeepsTheFieldOrder) {
    auto f = parse_list_line("drwxr-xr-x 2 ann staff 4096 Jan 5 10:00 docs", "/home/ann");
    ASSERT_TRUE(f);
    EXPECT_EQ(to_json(*f).dump(), R"({"name":"docs","path":"/home/ann/docs","size":4096,"is_directory":true,)"
                                  R"("modified":"Jan 5 10:00","permissions":"drwxr-xr-x"})");
}

}  // namespace
}  // namespace k5::ftp
