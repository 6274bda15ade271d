/*
 * Checks, case by case, the shell command that shell_in_directory_command builds to start a login
 * shell in a folder, or its refusal as nullopt.
 */
#include "remote/ssh/start_directory.hpp"

#include <gtest/gtest.h>

namespace k5::test {
namespace {

// Each accepted folder here goes after -- in single quotes, with a quote inside spelled '\'', so
// $( ), backticks and a leading dash stay plain text. Only a ~/ prefix is left outside the quotes
// so it can expand, while ~other is quoted whole. A bare ~, ~/, an empty folder, and any newline,
// carriage return, escape or DEL byte give nullopt.
TEST(ShellInDirectory, QuotesTheFolderAsOneWordAndRefusesControlCharacters) {
    struct Case {
        std::string directory;
        std::optional<std::string> command;
    } cases[] = {
        {"/srv/www", "cd -- '/srv/www' 2>/dev/null; exec \"$SHELL\" -l"},
        {"/srv/it's; rm -rf ~", "cd -- '/srv/it'\\''s; rm -rf ~' 2>/dev/null; exec \"$SHELL\" -l"},
        {"/tmp/$(reboot)`id`", "cd -- '/tmp/$(reboot)`id`' 2>/dev/null; exec \"$SHELL\" -l"},
        {"-rf", "cd -- '-rf' 2>/dev/null; exec \"$SHELL\" -l"},
        {"~/deploy 'x'", "cd -- ~/'deploy '\\''x'\\''' 2>/dev/null; exec \"$SHELL\" -l"},
        {"~other", "cd -- '~other' 2>/dev/null; exec \"$SHELL\" -l"},
        {"~", std::nullopt},
        {"~/", std::nullopt},
        {"", std::nullopt},
        {"/srv/a\nrm -rf ~", std::nullopt},
        {"/srv/a\rb", std::nullopt},
        {"/srv/\x1b[31m", std::nullopt},
        {"/srv/\x7f", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shell_in_directory_command(c.directory), c.command) << c.directory;
}

}  // namespace
}  // namespace k5::test
