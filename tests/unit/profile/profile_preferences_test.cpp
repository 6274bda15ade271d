// The page's preferences kept in the profile: set, removed, and bad input refused whole.
#include "profile/profile_preferences.hpp"

#include <gtest/gtest.h>

#include "profile/profile_database.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

// A fresh database holds no preferences, so loading answers an empty object rather than failing.
TEST(ProfilePreferences, AreSetRemovedAndRefusedWholeWhenOneIsBad) {
    test::TempDir tmp;
    auto database = ProfileDatabase::open((tmp / "p.db").string());
    db::Pool& pool = *database->pool;
    EXPECT_EQ(load_profile_preferences(pool), Json::object());

    save_profile_preferences(pool, {{"theme", "dark"}, {"autosaveDelay", 1500}, {"autoReconnect", true}});
    // A null value removes its name. This save merges with the first one, so theme and
    // autosaveDelay stay, and only autoReconnect goes.
    save_profile_preferences(pool, {{"autoReconnect", nullptr}, {"accent.Color_2-b", {{"nested", {1, 2}}}}});
    // The dump lists names in sorted order. A name with dots, underscores, digits and hyphens is
    // accepted, and its value may be nested.
    EXPECT_EQ(load_profile_preferences(pool).dump(),
              R"({"accent.Color_2-b":{"nested":[1,2]},"autosaveDelay":1500,"theme":"dark"})");

    struct Case {
        const char* what;
        Json values;
        std::string error;
    };
    // In the long-name case the error quotes only 64 of the 65 characters. The 5000-byte value is
    // over the 4 KiB limit.
    const std::vector<Case> cases = {
        {"not an object", Json::array({1}),
         "Validation error: Preferences are given as an object of at most 100 names"},
        {"empty name", {{"", 1}}, "Validation error: Not a preference name: "},
        {"quote in name", {{"a'b", 1}}, "Validation error: Not a preference name: a'b"},
        {"long name", {{std::string(65, 'a'), 1}}, "Validation error: Not a preference name: " + std::string(64, 'a')},
        {"long value",
         {{"big", std::string(5000, 'x')}},
         "Validation error: The value of preference big is longer than 4 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json values = c.values;
        if (values.is_object()) values["theme"] = "light";  // the good one beside it is not written either
        EXPECT_EQ(test::error_text([&] { save_profile_preferences(pool, values); }), c.error);
    }
    // Theme still reads dark, so no refused save wrote anything, not even the valid "light" placed
    // beside the bad entry.
    EXPECT_EQ(load_profile_preferences(pool)["theme"], "dark");
}

}  // namespace
}  // namespace k5
