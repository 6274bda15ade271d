/*
 * Checks that text_scale_of turns a font resolution in DPI into the page's text scale, and that
 * os_facts reports that scale under "textScale".
 */
#include "shell/page_scripts.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace k5::shell {
namespace {

TEST(PageScripts, TextScaleFollowsTheFontResolution) {
    struct Case {
        double dpi;
        double scale;
    };
    // Each scale is dpi / 96, e.g. 110.592 / 96 = 1.152 gives 1.15; zero, negative and NaN give
    // 1.0, and 24 → 0.25 and 960 → 10 are held to 0.5 and 3.0.
    const Case cases[] = {
        {96, 1.0},  {120, 1.25},     {144, 1.5},
        {192, 2.0}, {110.592, 1.15},  // GDK_DPI_SCALE=1.152 rounds to 1.15
        {-1, 1.0},  {0, 1.0},        {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {24, 0.5},  {960, 3.0},  // an absurd setting cannot make the page unusable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_DOUBLE_EQ(text_scale_of(c.dpi), c.scale);
    }
    EXPECT_EQ(os_facts(1.25)["textScale"], 1.25);
    EXPECT_EQ(os_facts()["textScale"], 1.0);
}

}  // namespace
}  // namespace k5::shell
