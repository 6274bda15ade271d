// Session logs: plain text as the terminal shows it, file names from a template, private files, time stamps,
// rotation, and no file for a session no terminal shows.
#include "remote/session_log/session_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// Views the string's bytes without copying. The span is only valid while `s` lives; the callers
// below pass `substr` temporaries, which last until the end of the `feed` call that uses them.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Keeps only the permission bits, because 07777 masks off the file-type bits. The `stat` result is
// not checked, so a path that cannot be stat'ed reads as 0 because `st` starts zeroed.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Each case is fed in two pieces at every split point, so a sequence cut mid-way must still be
// removed. For example, cut 3 of the second case gives "\x1b[1" then ";31mred…", which works only
// if the filter keeps its state between feeds.
TEST(EscapeFilter, RemovesSequencesWhereverAReadSplitsThem) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain\r\nline\ttab\n", "plain\nline\ttab\n"},
        {"\x1b[1;31mred\x1b[0m text", "red text"},
        {"\x1b]0;user@host: ~\x07prompt$ ", "prompt$ "},
        {"\x1b]7;file://h/tmp\x1b\\after", "after"},
        {"\x1bP+q544e\x1b\\x", "x"},
        {"\x1b(Bab\x1b"
         "7c\x1b"
         "8",
         "abc"},
        {"\x1b[?2004h\x1b[Kdone\x08\x07\x7f", "done"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x9c\x93", "\xc3\xa9t\xc3\xa9 \xe2\x9c\x93"},
        {"\x1b\x1b[2Jx", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // `cut` runs from 0 to `size()` inclusive, so both "all in the second feed" and "all in
        // the first feed" are covered, along with every cut inside a UTF-8 character.
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            EscapeFilter filter;
            std::string out;
            filter.feed(bytes_of(c.in.substr(0, cut)), out);
            filter.feed(bytes_of(c.in.substr(cut)), out);
            EXPECT_EQ(out, c.out) << "split at " << cut;
        }
    }
}

// `out` receives only finished lines. The unfinished row stays held: `pending()` reports it and
// `take_rest()` hands it over, which is how the trailing "$ " of the first case ends up in `rest`.
TEST(ScreenLines, EachLineOnceAsTheTerminalShowsIt) {
    struct Case {
        int width;
        std::string in;
        std::string lines;
        std::string rest;
    } cases[] = {
        // bash's line editor wrapping a typed command at the edge (a space, a carriage return), then its output.
        {20,
         "$ echo abcdefghijabc \rdefghijabcdefghijabc \rdefghij\r\n\x1b[?2004l\rabcdefghijabcdefghijabcdefghij"
         "abcdefghij\r\n\x1b[?2004h$ ",
         "$ echo abcdefghijabcdefghijabcdefghijabcdefghij\nabcdefghijabcdefghijabcdefghijabcdefghij\n", "$ "},
        // The same line pasted: the terminal wraps it by itself.
        {10, "$ " + std::string(20, 'x') + "\r\n", "$ " + std::string(20, 'x') + "\n", ""},
        {80, "10%\r50%\r100%\r\n", "100%\n", ""},
        {80, "$ lx\b \bs\r\n", "$ ls\n", ""},
        {80, "$ abc\b\b\x1b[K\r\n", "$ a\n", ""},
        {80, "$ ac\b\x1b[1@b\r\n", "$ abc\n", ""},
        {80, "$ abxc\b\b\x1b[P\r\n", "$ abc\n", ""},
        {80, "$ abc\x1b[2D\x1b[X\r\n", "$ a c\n", ""},
        // Back up into the wrapped line's first row, and down again.
        {10, "0123456789abc\x1b[A\rX\x1b[B\x1b[3Gd\r\n", "X123456789abd\n", ""},
        {80, "\x1b[1;31mred\x1b[0m text\x1b]0;t\x07\r\n", "red text\n", ""},
        {80, "a\tb\r\n", "a\tb\n", ""},
        {80, "\xc3\xa9t\xc3\xa9 \xe2\x9c\x93\r\n", "\xc3\xa9t\xc3\xa9 \xe2\x9c\x93\n", ""},
        // A full-screen program placing its rows; a cleared screen.
        {80, "top\x1b[5;1Hnext\r\n", "top\nnext\n", ""},
        {80, "shown\x1b[H\x1b[2J$ ", "shown\n", "$ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            ScreenLines lines;
            // The width must be set before feeding, since joining rows depends on it. At width 10,
            // "0123456789abc" spans two rows, so ESC[A moves up into the same logical line rather
            // than to an earlier one.
            lines.set_width(c.width);
            std::string out;
            lines.feed(bytes_of(c.in.substr(0, cut)), out);
            lines.feed(bytes_of(c.in.substr(cut)), out);
            EXPECT_EQ(out, c.lines) << "split at " << cut;
            // `pending()` must agree with whether a rest is expected, across every split point.
            EXPECT_EQ(lines.pending(), !c.rest.empty());
            EXPECT_EQ(lines.take_rest(), c.rest) << "split at " << cut;
        }
    }
}

// Four 64 KiB chunks with no line feed at all produce three '\n' in `out`, so the held row is cut
// into lines at some bound instead of growing without limit.
TEST(ScreenLines, OutputWithoutLineFeedsStaysBounded) {
    ScreenLines lines;
    std::string out;
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 4; ++i) lines.feed(bytes_of(chunk), out);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    // Subtracting the three inserted newlines and adding the held rest must give all 262144 bytes
    // fed, so no 'x' is lost or written twice.
    EXPECT_EQ(out.size() - 3 + lines.take_rest().size(), 4 * chunk.size());
}

TEST(SessionLogName, TemplateFieldsAndUnsafeText) {
    // TZ is forced to UTC so that `{date}` and `{time}` of the fixed epoch value render the same
    // on every host.
    test::ScopedEnv tz("TZ", "UTC");
    // Positional fields in the order server, host, user, time, matching `{server}`, `{host}` and
    // `{user}` in the first two cases.
    const LogNameFields fields{"web 1", "10.0.0.5", "deploy", 1741183629};
    struct Case {
        std::string tmpl;
        LogNameFields fields;
        std::string name;
    } cases[] = {
        {"{server}_{date}_{time}.log", fields, "web 1_2025-03-05_14-07-09.log"},
        {"{user}@{host}.txt", fields, "deploy@10.0.0.5.txt"},
        {"{server}/{unknown}", {"../../etc", "h", "u", 0}, "_.._.._etc_{unknown}"},
        {"{server}", {"..", "h", "u", 0}, "_.."},
        {"{server}", {"", "h", "u", 0}, "_"},
        {"{host}\n.log", {"s", "a\x1b[2Jb", "u", 0}, "a_[2Jb_.log"},
    };
    // From the cases: an unknown field stays literal. '/', ESC and '\n' each become '_'. A leading
    // dot gets a '_' prefix, so ".." gives "_..". An empty value gives "_".
    for (const Case& c : cases) EXPECT_EQ(log_file_name(c.tmpl, c.fields), c.name) << c.tmpl;
}

// The first log creates the folder as 0700 and the file as 0600.
TEST(SessionLog, PrivateFilesInAPrivateFolderNeverOneThatExisted) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "logs" / "ssh";
    SessionLogOptions options{.folder = folder, .name_template = "{server}.log"};
    SessionLog first(options, {"web1", "h", "u", 0});
    EXPECT_EQ(first.path(), folder / "web1.log");
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(first.path()), 0600u);

    ::chmod(folder.c_str(), 0755);
    SessionLog second(options, {"web1", "h", "u", 0});
    // `first` still holds web1.log, so the same name is not reused or appended to; "-2" is added
    // instead.
    EXPECT_EQ(second.path(), folder / "web1.log-2");
    EXPECT_EQ(mode_of(folder), 0700u) << "narrowed";

    // The link dangles to "elsewhere". Following it would create that file, which the check below
    // rules out.
    fs::create_symlink(dir.path() / "elsewhere", folder / "web2.log");
    SessionLog third(options, {"web2", "h", "u", 0});
    EXPECT_EQ(third.path(), folder / "web2.log-2") << "a link is a taken name, never followed";
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));

    test::write_file(dir.path() / "file", "x");
    // `.folder` names a regular file, so preparing the folder fails with `std::system_error` in
    // the constructor.
    EXPECT_THROW(SessionLog({.folder = dir.path() / "file"}, {"s", "h", "u", 0}), std::system_error);
}

// Each case gets its own file, named "0" to "3" by `to_string(n++)`. Raw mode keeps escapes and CR
// LF but still stamps lines. "second" arrives at T but ends at T+1, and it is stamped with T, so a
// stamp is the time the line started.
TEST(SessionLog, RawPlainAndTimeStamps) {
    test::ScopedEnv tz("TZ", "UTC");
    test::TempDir dir;
    const std::string received = "\x1b[32mok\x1b[0m\r\nsecond";
    const std::string more = " line\r\nthird\r\n";
    struct Case {
        bool raw;
        bool timestamps;
        std::string text;
    } cases[] = {
        {true, false, received + more},
        {false, false, "ok\nsecond line\nthird\n"},
        {false, true, "[2025-03-05 14:07:09] ok\n[2025-03-05 14:07:09] second line\n[2025-03-05 14:07:10] third\n"},
        {true, true,
         "[2025-03-05 14:07:09] \x1b[32mok\x1b[0m\r\n[2025-03-05 14:07:09] second line\r\n"
         "[2025-03-05 14:07:10] third\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The clock lambda captures `now` by reference, so `++now` between the two writes moves
        // the log's clock by one second.
        std::time_t now = 1741183629;
        SessionLog log(
            {.folder = dir.path(), .name_template = std::to_string(n++), .raw = c.raw, .timestamps = c.timestamps},
            {"s", "h", "u", 0}, [&] { return now; });
        log.write(bytes_of(received));
        ++now;
        log.write(bytes_of(more));
        EXPECT_EQ(test::read_file(log.path()), c.text) << c.raw << c.timestamps;
    }
}

// With `wait_for_terminal`, output is held in memory and `path()` stays empty until `shown()` is
// called. The first log is destroyed unshown, and no file is made.
TEST(SessionLog, NoFileUntilATerminalShowsTheSession) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "logs";
    {
        SessionLog files_only({.folder = folder, .name_template = "files", .wait_for_terminal = true},
                              {"s", "h", "u", 0});
        files_only.write(bytes_of("motd\r\n$ "));
        EXPECT_TRUE(files_only.path().empty());
    }
    EXPECT_TRUE(fs::is_empty(folder));  // the folder is made at once, so a bad one fails the connect

    fs::path shown_path;
    {
        SessionLog log({.folder = folder, .name_template = "term", .wait_for_terminal = true}, {"s", "h", "u", 0});
        log.write(bytes_of("motd\r\n$ "));
        // Width 20 decides the join: "$ echo abcdefghijabc" fills exactly 20 columns, so the space
        // and CR that follow are the editor wrapping, and "defghij" continues the same line. The
        // held "$ " from the first write is prefixed to it.
        log.shown(20);
        shown_path = log.path();
        EXPECT_EQ(shown_path, folder / "term");
        EXPECT_EQ(test::read_file(shown_path), "motd\n");
        log.write(bytes_of("echo abcdefghijabc \rdefghij\r\nabcdefghijabcdefghij\r\n$ "));
        EXPECT_EQ(test::read_file(shown_path), "motd\n$ echo abcdefghijabcdefghij\nabcdefghijabcdefghij\n");
    }
    // The line the session ended on is written as it closes.
    EXPECT_EQ(test::read_file(shown_path), "motd\n$ echo abcdefghijabcdefghij\nabcdefghijabcdefghij\n$ ");

    // That much output is a terminal's whether or not it was shown.
    SessionLog busy({.folder = folder, .name_template = "busy", .wait_for_terminal = true}, {"s", "h", "u", 0});
    const std::string line(1023, 'x');
    // There are kHeldBytes/1024 + 1 writes of 1025 bytes each. Each becomes a 1024-byte plain line
    // (CR LF turns into LF). The total passes kHeldBytes, so the file opens without `shown()`, and
    // the size check proves nothing held was dropped.
    for (std::size_t n = 0; n <= SessionLog::kHeldBytes / 1024; ++n) busy.write(bytes_of(line + "\r\n"));
    ASSERT_EQ(busy.path(), folder / "busy");
    EXPECT_EQ(fs::file_size(busy.path()), (SessionLog::kHeldBytes / 1024 + 1) * 1024);
}

// Trace with `max_bytes` 10: "a"×6 is written. "b"×6 would make 12, so the log rotates. "c"×6
// rotates again, and "aaaaaa" moves to .2. "dddd" makes exactly 10 and is appended. The 16 'e'
// rotate once more: .2 ("aaaaaa") is dropped past `keep` 2, and the whole chunk goes unsplit into
// a new s.log.
TEST(SessionLog, RotatesBySizeAndKeepsTheNewestFiles) {
    test::TempDir dir;
    SessionLog log({.folder = dir.path(), .name_template = "s.log", .raw = true, .max_bytes = 10, .keep = 2},
                   {"s", "h", "u", 0});
    for (const char* chunk : {"aaaaaa", "bbbbbb", "cccccc", "dddd", "eeeeeeeeeeeeeeee"}) log.write(bytes_of(chunk));
    EXPECT_EQ(test::read_file(dir.path() / "s.log"), "eeeeeeeeeeeeeeee") << "a chunk larger than the limit";
    EXPECT_EQ(test::read_file(dir.path() / "s.log.1"), "ccccccdddd");
    EXPECT_EQ(test::read_file(dir.path() / "s.log.2"), "bbbbbb");
    EXPECT_FALSE(fs::exists(dir.path() / "s.log.3"));
    // The file that rotation creates is private too, not just the first one.
    EXPECT_EQ(mode_of(dir.path() / "s.log"), 0600u);
}

}  // namespace
}  // namespace k5
