#include "tools/link_opener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"
#include "unit/tools/fake_programs.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

TEST(LinkScope, OnlyWebMailAndPhoneLinks) {
    const std::vector<std::pair<std::string, LinkScope>> cases = {
        {"https://example.org/path?q=1#top", LinkScope::Openable},
        {"http://localhost:8080", LinkScope::Openable},
        {"HTTPS://EXAMPLE.ORG", LinkScope::Openable},
        {"mailto:someone@example.org", LinkScope::Openable},
        {"tel:+49 30 123456", LinkScope::Openable},
        {"file:///etc/passwd", LinkScope::UnsupportedScheme},
        {"ftp://example.org/file", LinkScope::UnsupportedScheme},
        {"javascript:alert(1)", LinkScope::UnsupportedScheme},
        {"http:/example.org", LinkScope::UnsupportedScheme},
        {"www.example.org", LinkScope::UnsupportedScheme},
        {" https://example.org", LinkScope::UnsupportedScheme},
        {"--help", LinkScope::UnsupportedScheme},
        {"/usr/bin/xterm", LinkScope::UnsupportedScheme},
        {"", LinkScope::UnsupportedScheme},
        {"https://example.org/\nfile:///etc/passwd", LinkScope::ControlCharacters},
        {"https://example.org/\r", LinkScope::ControlCharacters},
        {"https://example.org/\t", LinkScope::ControlCharacters},
        {std::string("https://example.org/\0x", 21), LinkScope::ControlCharacters},
        {"https://example.org/\x7f", LinkScope::ControlCharacters},
    };
    for (const auto& [url, scope] : cases) {
        EXPECT_EQ(link_scope(url), scope) << url;
        EXPECT_EQ(is_openable_url(url), scope == LinkScope::Openable) << url;
    }
}

// "xdg-open" first on PATH is a script that logs its process id and each argument on a line.
class OpenUrl : public ::testing::Test {
protected:
    OpenUrl() {
        fs::create_directory(bin_);
        test::write_script(
            bin_ / "xdg-open",
            "PATH=/usr/bin:/bin\n{ echo \"$$\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
                log_.string() + ".part'\nmv '" + log_.string() + ".part' '" + log_.string() + "'\n");
    }

    // The fake's log once it has run; empty if it never does.
    std::string wait_for_log() {
        for (int i = 0; i < 1000 && !fs::exists(log_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return test::read_file(log_);
    }

    test::CommandHarness h;
    test::TempDir work_;
    fs::path bin_ = work_ / "bin";
    fs::path log_ = work_ / "xdg-open.log";
    test::ScopedEnv path_{"PATH", bin_.string()};
};

TEST_F(OpenUrl, StartsXdgOpenWithTheLinkAsItsOnlyArgumentAndReapsIt) {
    const std::string url = "https://example.org/?q=a b&c=$(id);`id`|'x'";
    EXPECT_EQ(h.ok("open_url", {{"url", url}}), Json());

    std::string log = wait_for_log();
    auto newline = log.find('\n');
    ASSERT_NE(newline, std::string::npos) << "xdg-open never ran";
    EXPECT_EQ(log.substr(newline + 1), "[" + url + "]\n");

    // Nobody waits for the program, yet it must not stay behind as a zombie once it ends.
    const fs::path proc = "/proc/" + log.substr(0, newline);
    for (int i = 0; i < 1000 && fs::exists(proc); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(proc));
}

TEST_F(OpenUrl, RefusesLinksOutOfScopeWithoutStartingAnything) {
    const std::string scheme = "Failed to open URL: only http, https, mailto and tel links can be opened";
    const std::string control = "Failed to open URL: the link contains control characters";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"file:///etc/passwd", scheme},
        {"ftp://example.org/pub", scheme},
        {"", scheme},
        {"https://example.org/\nfile:///etc/passwd", control},
    };
    for (const auto& [url, error] : cases) EXPECT_EQ(h.fails("open_url", {{"url", url}}), error) << url;
    EXPECT_EQ(h.fails("open_url", {{"url", 5}}),
              "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(h.fails("open_url"),
              "invalid args `url` for command `open_url`: command open_url missing required key url");
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(OpenUrl, ReportsAMissingXdgOpen) {
    fs::remove(bin_ / "xdg-open");
    EXPECT_EQ(h.fails("open_url", {{"url", "https://example.org"}}),
              "Failed to open URL: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace k5
