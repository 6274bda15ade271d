// Session logs: plain text as the terminal received it, file names from a template, private files, time
// stamps and rotation.
#include "remote/session_log/session_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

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
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            EscapeFilter filter;
            std::string out;
            filter.feed(bytes_of(c.in.substr(0, cut)), out);
            filter.feed(bytes_of(c.in.substr(cut)), out);
            EXPECT_EQ(out, c.out) << "split at " << cut;
        }
    }
}

TEST(SessionLogName, TemplateFieldsAndUnsafeText) {
    test::ScopedEnv tz("TZ", "UTC");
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
    for (const Case& c : cases) EXPECT_EQ(log_file_name(c.tmpl, c.fields), c.name) << c.tmpl;
}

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
    EXPECT_EQ(second.path(), folder / "web1.log-2");
    EXPECT_EQ(mode_of(folder), 0700u) << "narrowed";

    fs::create_symlink(dir.path() / "elsewhere", folder / "web2.log");
    SessionLog third(options, {"web2", "h", "u", 0});
    EXPECT_EQ(third.path(), folder / "web2.log-2") << "a link is a taken name, never followed";
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));

    test::write_file(dir.path() / "file", "x");
    EXPECT_THROW(SessionLog({.folder = dir.path() / "file"}, {"s", "h", "u", 0}), std::system_error);
}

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

TEST(SessionLog, RotatesBySizeAndKeepsTheNewestFiles) {
    test::TempDir dir;
    SessionLog log({.folder = dir.path(), .name_template = "s.log", .raw = true, .max_bytes = 10, .keep = 2},
                   {"s", "h", "u", 0});
    for (const char* chunk : {"aaaaaa", "bbbbbb", "cccccc", "dddd", "eeeeeeeeeeeeeeee"}) log.write(bytes_of(chunk));
    EXPECT_EQ(test::read_file(dir.path() / "s.log"), "eeeeeeeeeeeeeeee") << "a chunk larger than the limit";
    EXPECT_EQ(test::read_file(dir.path() / "s.log.1"), "ccccccdddd");
    EXPECT_EQ(test::read_file(dir.path() / "s.log.2"), "bbbbbb");
    EXPECT_FALSE(fs::exists(dir.path() / "s.log.3"));
    EXPECT_EQ(mode_of(dir.path() / "s.log"), 0600u);
}

}  // namespace
}  // namespace k5
