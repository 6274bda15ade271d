#include <gtest/gtest.h>

#include "core/time_text.hpp"
#include "core/utf8.hpp"

namespace k5 {
namespace {

TEST(TimeText, Rfc3339UsesTheShortestExactFraction) {
    using namespace std::chrono;
    system_clock::time_point base{seconds{1710079509}};  // 2024-03-10T14:05:09Z
    EXPECT_EQ(rfc3339_utc(base), "2024-03-10T14:05:09+00:00");
    EXPECT_EQ(rfc3339_utc(base + milliseconds{120}), "2024-03-10T14:05:09.120+00:00");
    EXPECT_EQ(rfc3339_utc(base + microseconds{123456}), "2024-03-10T14:05:09.123456+00:00");
    EXPECT_EQ(rfc3339_utc(base + nanoseconds{123456789}), "2024-03-10T14:05:09.123456789+00:00");
    EXPECT_EQ(format_file_time(0), "1970-01-01 00:00:00");
}

TEST(Utf8, ValidationLossyAndCompletePrefix) {
    EXPECT_TRUE(is_valid_utf8("h\xC3\xA9llo \xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xFF"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_EQ(utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8_lossy("a\xF0\x9F"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_complete_prefix("ab\xF0\x9F"), 2u);
    EXPECT_EQ(utf8_complete_prefix("ab\xF0\x9F\x98\x80"), 6u);
    EXPECT_EQ(utf8_complete_prefix("a\xFF"), 2u);  // broken bytes are not held back
}

}  // namespace
}  // namespace k5
