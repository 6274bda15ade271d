/*
 * Tests small text helpers: RFC 3339 and file time text, echoed, which shortens long text, the
 * UTF-8 validator, the lossy decoder, the fault text and the complete-prefix counter, and
 * is_plain_entry_name. Most are tables of input and expected result run under SCOPED_TRACE, so a
 * failure names its row.
 */
#include <gtest/gtest.h>

#include "core/echoed.hpp"
#include "core/file_io.hpp"
#include "core/time_text.hpp"
#include "core/utf8.hpp"

namespace k5 {
namespace {

TEST(TimeText, Rfc3339UsesTheShortestExactFraction) {
    using namespace std::chrono;
    system_clock::time_point base{seconds{1710079509}};  // 2024-03-10T14:05:09Z
    EXPECT_EQ(rfc3339_utc(base), "2024-03-10T14:05:09+00:00");
    // The fraction keeps whole groups of three digits: 120 ms prints as .120 rather than .12, and
    // microseconds and nanoseconds give six and nine digits.
    EXPECT_EQ(rfc3339_utc(base + milliseconds{120}), "2024-03-10T14:05:09.120+00:00");
    EXPECT_EQ(rfc3339_utc(base + microseconds{123456}), "2024-03-10T14:05:09.123456+00:00");
    EXPECT_EQ(rfc3339_utc(base + nanoseconds{123456789}), "2024-03-10T14:05:09.123456789+00:00");
    // Zero seconds prints in the space-separated form without a zone suffix.
    EXPECT_EQ(format_file_time(0), "1970-01-01 00:00:00");
}

TEST(Echoed, CutsAtTwoHundredCharactersNeverInsideOne) {
    EXPECT_EQ(echoed(""), "");
    EXPECT_EQ(echoed(std::string(200, 'x')), std::string(200, 'x'));
    // Past 200 characters one ellipsis is appended; the 16 MiB row shows the cut is the same
    // however long the input.
    EXPECT_EQ(echoed(std::string(201, 'x')), std::string(200, 'x') + "…");
    EXPECT_EQ(echoed(std::string(16 << 20, 'x')), std::string(200, 'x') + "…");
    std::string e_acute;
    for (int i = 0; i < 201; ++i) e_acute += "\xC3\xA9";
    // Each of the 201 characters is two bytes long; the cut keeps 200 characters, 400 bytes, so
    // the limit counts characters and never splits one.
    EXPECT_EQ(echoed(e_acute), e_acute.substr(0, 400) + "…");
}

TEST(Utf8, ValidationLossyAndCompletePrefix) {
    EXPECT_TRUE(is_valid_utf8("h\xC3\xA9llo \xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xFF"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_EQ(utf8_lossy("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    // An unfinished sequence at the end becomes a single replacement of the same three bytes as
    // the stray byte above, not one per cut byte.
    EXPECT_EQ(utf8_lossy("a\xF0\x9F"), "a\xEF\xBF\xBD");
    // Bytes are counted up to the last whole character, so the two bytes of an unfinished sequence
    // at the end are held back for more input.
    EXPECT_EQ(utf8_complete_prefix("ab\xF0\x9F"), 2u);
    EXPECT_EQ(utf8_complete_prefix("ab\xF0\x9F\x98\x80"), 6u);
    EXPECT_EQ(utf8_complete_prefix("a\xFF"), 2u);  // broken bytes are not held back
}

TEST(Utf8, FaultNamesTheFirstBadSequence) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> fault;
    };
    const Case cases[] = {
        {"valid", "h\xC3\xA9llo \xF0\x9F\x98\x80", std::nullopt},
        {"empty", "", std::nullopt},
        {"stray byte", "ok\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"lone continuation", "\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"bad second byte", "ab\xE2\x41\x41", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"bad third byte", "\xE2\x82\x41", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"bad fourth byte", "x\xF0\x9F\x98\x41", "invalid utf-8 sequence of 3 bytes from index 1"},
        {"surrogate", "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"cut short", "abc\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 3"},
        {"lead at the end", "\xC3", "incomplete utf-8 byte sequence from index 0"},
    };
    // The reported length counts the valid bytes before the bad one: 1 when the second byte is
    // bad, 2 for the third, 3 for the fourth.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_fault(c.bytes), c.fault);
        // is_valid_utf8 must agree with utf8_fault on every row.
        EXPECT_EQ(is_valid_utf8(c.bytes), !c.fault.has_value());
    }
}

// Only a single path component passes: empty, dot, dot-dot, any slash or backslash, a leading
// slash and an embedded zero byte all fail, while names that merely start with dots pass.
TEST(EntryName, OnlyNamesThatStayInsideTheirFolderPass) {
    struct Case {
        std::string name;
        bool plain;
    } cases[] = {
        {"notes.txt", true}, {".bashrc", true}, {"..hidden", true}, {"a b", true},
        {"", false},         {".", false},      {"..", false},      {"../x", false},
        {"a/b", false},      {"..\\x", false},  {"a\\b", false},    {std::string("a\0b", 3), false},
        {"/etc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_plain_entry_name(c.name), c.plain);
    }
}

}  // namespace
}  // namespace k5
