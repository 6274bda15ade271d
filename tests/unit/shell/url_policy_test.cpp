/*
 * Checks decide_navigation's verdict for each URI, new-window flag and user gesture. It also
 * checks that DesktopOpener applies the same scope when it only records into a test folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/app_origin.hpp"
#include "shell/desktop_opener.hpp"
#include "support/temp_dir.hpp"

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

// With TestHooks the opener writes what it would open to a file under tmp instead of opening it.
// file: and a URL holding a newline still throw an error starting "Failed to open URL: ". Only the
// allowed https URL creates that file.
TEST(UrlPolicy, OpenerRefusesOutOfScopeEvenWhenRecording) {
    test::TempDir tmp;
    DesktopOpener recording(TestHooks{tmp.path()});
    for (const char* url : {"file:///etc/passwd", "https://example.com/\nx"}) {
        try {
            recording.open(url);
            ADD_FAILURE() << url;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Failed to open URL: ", 0), 0u) << e.what();
        }
    }
    recording.open("https://example.com/");
    EXPECT_TRUE(std::filesystem::exists(TestHooks{tmp.path()}.opened_urls()));
}

}  // namespace
}  // namespace k5::shell
