/*
 * Unit tests for the command-line parser. A table of argument lists is each checked for the chosen
 * action; for Run and Refuse rows the launch target is checked too, plus either the automation
 * flag or the refusal text. A second test matches the version text against a pattern and looks for
 * key words in the help text.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace k5 {
namespace {

// Takes the words by value so data() yields mutable pointers that stay valid during
// parse_command_line; the list carries no program name in front.
CommandLine parse(std::vector<std::string> words) {
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    return parse_command_line(args);
}

TEST(CommandLine, OptionsAndAddresses) {
    using A = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        A action;
        bool automation;
        std::optional<std::string> target;
        const char* refused;  // the option named in the refusal
    };
    // In these rows a help or version request outranks an unknown option: "-h --bogus" gives Help
    // and "-x --version" gives Version, while "--bogus" alone is refused.
    const Case cases[] = {
        {{}, A::Run, false, std::nullopt, nullptr},
        {{"--automation"}, A::Run, true, std::nullopt, nullptr},
        {{"ssh://ops@web1:2222"}, A::Run, false, "ssh://ops@web1:2222", nullptr},
        {{"--automation", "ssh://web1"}, A::Run, true, "ssh://web1", nullptr},
        {{"https://example.com"}, A::Run, false, std::nullopt, nullptr},  // not ours: left alone
        {{"--", "-x", "ssh://web1"}, A::Run, false, "ssh://web1", nullptr},
        {{"--help"}, A::Help, false, std::nullopt, nullptr},
        {{"-h", "--bogus"}, A::Help, false, std::nullopt, nullptr},
        {{"--version"}, A::Version, false, std::nullopt, nullptr},
        {{"ssh://web1", "-V"}, A::Version, false, std::nullopt, nullptr},
        {{"--bogus"}, A::Refuse, false, std::nullopt, "'--bogus'"},
        {{"-x", "--version"}, A::Version, false, std::nullopt, nullptr},
        {{"--automation=1"}, A::Refuse, true, std::nullopt, "'--automation=1'"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action);
        // Help and Version rows stop after the action check.
        if (c.action != A::Run && c.action != A::Refuse) continue;
        EXPECT_EQ(line.launch_target, c.target);
        // Refused rows check only the message, so the automation value of true in the
        // "--automation=1" row is never compared.
        if (c.refused) {
            EXPECT_NE(line.refusal.find(std::string("unknown option ") + c.refused), std::string::npos) << line.refusal;
            EXPECT_NE(line.refusal.find("--help"), std::string::npos);
        } else {
            EXPECT_EQ(line.automation, c.automation);
        }
    }
}

TEST(CommandLine, HelpAndVersionTexts) {
    EXPECT_TRUE(std::regex_match(version_text(), std::regex("k5-workspace [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version_text();
    // Each word only has to appear somewhere in the help text; order is not checked.
    for (const char* word : {"Usage: k5-workspace", "--help", "--version", "ssh://", "K5_DMABUF_RENDERER"})
        EXPECT_NE(help_text().find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace k5
