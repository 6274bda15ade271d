/*
 * append_json must append exactly the text that json_text gives, after whatever the string already
 * holds. The cases cover every kind of JSON value, including escapes, a NUL byte, non-ASCII text,
 * invalid UTF-8 bytes and binary. The vector-of-strings overload must match json_text of the
 * equivalent array.
 */
#include "sync/json_writer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace k5::sync {
namespace {

// The fast writer must give the library's own text for every kind of value, escapes and bad bytes too.
TEST(JsonWriter, WritesWhatTheLibraryWritesForEveryKindOfValue) {
    const Json cases[] = {
        nullptr,
        true,
        false,
        0,
        -42,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        3.25,
        1e300,
        "",
        "plain host-1.example.net",
        "quote \" backslash \\ slash / tab \t newline \n nul " + std::string(1, '\0') + " del \x7f",
        "Zürich, 東京 and an emoji 🙂",
        "bad bytes \xff\xfe here",
        Json::array(),
        Json::object(),
        {{"name", "db"}, {"port", 22}, {"tags", {"a", "b\"c"}}, {"nested", {{"k", nullptr}, {"f", 0.5}}}},
        Json::array({1, "two", Json::object(), Json::array()}),
        Json::binary({1, 2, 3}),
    };
    for (const auto& value : cases) {
        // The existing prefix checks that append_json adds to the string rather than replacing it.
        std::string out = "prefix:";
        append_json(out, value);
        EXPECT_EQ(out, "prefix:" + json_text(value)) << json_text(value);
    }
    std::string list;
    append_json(list, std::vector<std::string>{"a", "b\n", ""});
    EXPECT_EQ(list, json_text(Json::array({"a", "b\n", ""})));
}

}  // namespace
}  // namespace k5::sync
