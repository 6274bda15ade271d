// What the listing commands print, read back: GNU find's and the stat loop's NUL-ended records and
// `ls -la` lines.
#include "remote/scp/shell_listing.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "remote/scp/scp_protocol.hpp"
#include "support/error_text.hpp"

namespace k5 {
namespace {

using Kind = RemoteNode::Kind;

struct Case {
    const char* label;
    std::string output;
    std::string name;
    Kind kind;
    Kind target;
    std::uint64_t size;
    std::int64_t mtime;
};

TEST(ShellListing, ReadsEveryForm) {
    using namespace std::string_literals;
    // Fractional find times are cut, not rounded: 1700000000.75 gives 1700000000 and 7.5 gives 7.
    // A plain entry has the same kind and target. An L entry is a Link whose target comes from the
    // second letter, and l (a link to nothing) is read as Other. The ls lines show three things: a
    // name keeps every space after its single separator, "l -> f" keeps only the link's name, and
    // a device's "1,   3" gives size 0. Jan 2 with no time gives 86400, one day after the epoch.
    const Case cases[] = {
        {"find file", "F\n- f 3 1700000000.75 644 a b\0"s, "a b", Kind::File, Kind::File, 3, 1700000000},
        {"find line feed", "F\n- f 1 5.0 644 new\nline\0"s, "new\nline", Kind::File, Kind::File, 1, 5},
        {"find link to file", "F\nL f 9 7.5 644 lf\0"s, "lf", Kind::Link, Kind::File, 9, 7},
        {"find dangling link", "F\nL l 7 8.0 777 ld\0"s, "ld", Kind::Link, Kind::Other, 7, 8},
        {"find dash name", "F\n- d 4096 9.0 755 -rf\0"s, "-rf", Kind::Directory, Kind::Directory, 4096, 9},
        {"stat link to folder", "S\nL d 4096 1700000000 0 to dir\0"s, "to dir", Kind::Link, Kind::Directory, 4096,
         1700000000},
        {"stat other", "S\n- o 0 12 0 fifo\0"s, "fifo", Kind::Other, Kind::Other, 0, 12},
        {"ls file", "P\ntotal 4\n-rw-r--r--  1 u g   12 Nov 14  2023  spaced \n", " spaced ", Kind::File, Kind::File,
         12, 1699920000},
        {"ls link", "P\nlrwxrwxrwx 1 u g 1 Jan  1  1970 l -> f\n", "l", Kind::Link, Kind::Other, 1, 0},
        {"ls device", "P\ncrw-rw-rw- 1 root root 1,   3 Jan  2  1970 null\n", "null", Kind::Other, Kind::Other, 0,
         86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case is parsed under the folder "/d", so each path is that folder, a slash and the
        // name.
        auto nodes = parse_listing(c.output, "/d");
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(nodes[0].name, c.name);
        EXPECT_EQ(nodes[0].path, "/d/" + c.name);
        EXPECT_EQ(nodes[0].kind, c.kind);
        EXPECT_EQ(nodes[0].target, c.target);
        EXPECT_EQ(nodes[0].size, c.size);
        EXPECT_EQ(nodes[0].mtime, c.mtime);
    }
}

TEST(ShellListing, RefusesWhatItCannotRead) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"F\n- f 3 1.0 644 cut", "the listing ended early"},
        {"F\n- f x 1.0 644 a\0"s, "an entry is not understood"},
        // A time no clock reaches (found by fuzz_shell_listing) is refused, not cast.
        {"F\n- f 3 17000000011700000001.5 644 a\0"s, "an entry is not understood"},
        {"F\n- f 3 nan 644 a\0"s, "an entry is not understood"},
        // A name with a line feed splits into a line ls cannot be read from.
        {"P\n-rw-r--r-- 1 u g 1 Jan 1 1970 new\nline\n", "a name with a line feed cannot be listed without GNU find"},
        {"P\n-rw-r--r-- 1 u g 1 Foo 1 1970 a\n", "a line of `ls` is not understood"},
        {"sh: 1: cd: can't cd\n", "the server's answer is not a listing"},
    };
    for (const auto& [output, text] : cases) {
        SCOPED_TRACE(text);
        // The inner catch checks the error's detail text and then rethrows, so EXPECT_THROW still
        // sees an AppError.
        EXPECT_THROW(
            {
                try {
                    parse_listing(output, "/d");
                } catch (const AppError& e) {
                    EXPECT_NE(e.detail().find(text), std::string::npos) << e.detail();
                    throw;
                }
            },
            AppError);
    }
    // Empty folders list nothing in either form.
    EXPECT_TRUE(parse_listing("F\n", "/d").empty());
    EXPECT_TRUE(parse_listing("S\n", "/d").empty());
    // The total line and the entries . and .. never become nodes, so this ls output lists nothing.
    EXPECT_TRUE(
        parse_listing("P\ntotal 0\ndrwx------ 2 u g 40 Jan  1  1970 .\ndrwx------ 2 u g 40 Jan 1 1970 ..\n", "/d")
            .empty());
}

// `ls -la` gives no year for the last half year: the year is the one that puts the time in the past.
TEST(ShellListing, LsTimesWithoutAYearAreInThePast) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::gmtime_r(&now, &t);
    char line[96];
    // The line is built from the current UTC time with no year, as ls prints recent files. %e pads
    // the day with a space. The time has only minute precision, hence the two-minute lower bound.
    std::strftime(line, sizeof line, "P\n-rw-r--r-- 1 u g 1 %b %e %H:%M recent\n", &t);
    auto nodes = parse_listing(line, "/d");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_LE(nodes[0].mtime, now);
    EXPECT_GT(nodes[0].mtime, now - 120);
    // Three days past now cannot have happened yet this year, so the parser must pick the year
    // before, more than 300 days back.
    t.tm_mday += 3;  // a few days ahead: last year's
    const std::time_t ahead = ::timegm(&t);
    ::gmtime_r(&ahead, &t);
    std::strftime(line, sizeof line, "P\n-rw-r--r-- 1 u g 1 %b %e %H:%M later\n", &t);
    nodes = parse_listing(line, "/d");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_LT(nodes[0].mtime, now - 300 * 86400);
}

TEST(ScpRecords, ParseAndBuild) {
    // The mode is read as octal, and the name is everything after the size, spaces included.
    auto c = parse_scp_record("C0640 1234 name with spaces");
    EXPECT_EQ(c.type, 'C');
    EXPECT_EQ(c.mode, 0640u);
    EXPECT_EQ(c.size, 1234u);
    EXPECT_EQ(c.name, "name with spaces");
    EXPECT_EQ(parse_scp_record("T1700000000 0 1700000001 0").mtime, 1700000000);
    EXPECT_EQ(parse_scp_record("E").type, 'E');
    // Each of these is empty, has an unknown type, lacks the name, has a negative size, has a mode
    // of 9, has text after E, or has a time that is not a number.
    for (const char* bad : {"", "X1", "C0644 12", "C0644 -1 a", "C9 1 a", "E1", "Tnow 0 0 0"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_scp_record(bad), AppError);
    }
    // Only the permission bits are written: 0100644 comes out as C0644, then the size, the name
    // and a line feed.
    EXPECT_EQ(scp_file_record(0100644, 12, "a b"), "C0644 12 a b\n");
    // A name with a line feed or a slash cannot travel as one record and is refused.
    EXPECT_THROW(scp_file_record(0644, 1, "new\nline"), AppError);
    EXPECT_THROW(scp_file_record(0644, 1, "a/b"), AppError);
}

}  // namespace
}  // namespace k5
