#include "core/whitespace.hpp"

#include <gtest/gtest.h>

namespace k5 {
namespace {

TEST(Whitespace, SplitsAtRunsOfUnicodeWhiteSpace) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_unicode_whitespace(""), V{});
    EXPECT_EQ(split_unicode_whitespace(" \t\r\n "), V{});
    EXPECT_EQ(split_unicode_whitespace("  a  b\tc "), (V{"a", "b", "c"}));
    // U+00A0, U+0085, U+2009, U+3000 separate; U+200B (zero width space) is not white space
    EXPECT_EQ(split_unicode_whitespace("a\xC2\xA0"
                                       "b\xC2\x85"
                                       "c\xE2\x80\x89"
                                       "d\xE3\x80\x80"
                                       "e\xE2\x80\x8B"
                                       "f"),
              (V{"a", "b", "c", "d",
                 "e\xE2\x80\x8B"
                 "f"}));
    EXPECT_EQ(split_unicode_whitespace("\xC3\xA9t\xC3\xA9 x"), (V{"\xC3\xA9t\xC3\xA9", "x"}));
    EXPECT_EQ(unicode_whitespace_at("a\xE2\x80\xA8", 1), 3u);
    EXPECT_EQ(unicode_whitespace_at("a", 1), 0u);
}

TEST(Whitespace, TrimsUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_unicode_whitespace(""), "");
    EXPECT_EQ(trim_unicode_whitespace(" \t\n\xC2\xA0"), "");
    EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80 a b\r\n\xC2\x85"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("\xC3\xA9"), "\xC3\xA9");            // a letter, though its last byte is 0xA9
    EXPECT_EQ(trim_unicode_whitespace("x\xE2\x80\x8B"), "x\xE2\x80\x8B");  // zero width space stays
}

}  // namespace
}  // namespace k5
