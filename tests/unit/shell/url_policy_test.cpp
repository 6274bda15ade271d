#include <gtest/gtest.h>

#include "shell/app_origin.hpp"
#include "shell/desktop_opener.hpp"

namespace k5::shell {
namespace {

TEST(UrlPolicy, OnlyTheAppOriginLoadsAndClicksToTheDesktopScopeLeave) {
    using V = NavigationVerdict;
    struct Case {
        const char* uri;
        bool new_window;
        bool gesture;
        V verdict;
    } cases[] = {
        {"k5://app/index.html", false, false, V::Allow},
        {"k5://app/", false, false, V::Allow},
        {"k5://app/index.html", true, true, V::Refuse},  // never a second window, even for our own page
        {"k5://application/index.html", false, false, V::Refuse},
        {"k5://other/index.html", false, false, V::Refuse},
        {"k5://app", false, false, V::Refuse},
        {"about:blank", false, false, V::Allow},
        {"https://example.com/", false, false, V::Refuse},  // a script cannot send the user away
        {"https://example.com/", false, true, V::HandToDesktop},
        {"https://example.com/", true, true, V::HandToDesktop},
        {"mailto:ops@example.com", true, true, V::HandToDesktop},
        {"tel:+15550100", false, true, V::HandToDesktop},
        {"file:///etc/passwd", false, true, V::Refuse},  // what a dropped file would do
        {"ftp://example.com/", true, true, V::Refuse},
        {"data:text/html,x", false, true, V::Refuse},
        {"javascript:alert(1)", false, true, V::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(decide_navigation(c.uri, c.new_window, c.gesture), c.verdict);
    }
}

TEST(UrlPolicy, OpenScopeIsTheFourSchemes) {
    for (const char* url : {"http://x", "https://example.com/a?b", "HTTPS://EXAMPLE.COM", "mailto:a@b", "tel:1"})
        EXPECT_TRUE(url_in_open_scope(url)) << url;
    for (const char* url : {"", "http:", "https:/x", "file:///etc/passwd", "ftp://x", "mailto", " http://x",
                            "javascript:alert(1)", "xdg-open"})
        EXPECT_FALSE(url_in_open_scope(url)) << url;
}

TEST(UrlPolicy, OpenerRefusesOutOfScopeBeforeStartingAnything) {
    DesktopOpener opener;
    try {
        opener.open("file:///etc/passwd");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Not allowed to open url file:///etc/passwd");
    }
}

}  // namespace
}  // namespace k5::shell
