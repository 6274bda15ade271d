// The custom editor command: split into words like a shell, nothing expanded, "{file}" put in place.
#include "local/shell_words.hpp"

#include <gtest/gtest.h>

#include "local/editor_launch.hpp"
#include "local/editor_template.hpp"

namespace k5 {
namespace {

using Words = std::vector<std::string>;

// A words value of nullopt means the line is refused.
struct SplitCase {
    const char* line;
    std::optional<Words> words;
};

TEST(ShellWords, SplitsLikeAShellWithoutExpanding) {
    const SplitCase cases[] = {
        {"myeditor --wait {file}", Words{"myeditor", "--wait", "{file}"}},
        {"  a \t b\nc  ", Words{"a", "b", "c"}},
        {"", Words{}},
        {"   \n\t", Words{}},
        {"'single quoted \\ \" $HOME'", Words{"single quoted \\ \" $HOME"}},
        {"\"double \\\" \\$ \\` \\\\ \\n kept\"", Words{"double \" $ ` \\ \\n kept"}},
        {"\"line\\\ncontinued\"", Words{"linecontinued"}},
        {"out\\ side \\'q\\' \\$x", Words{"out side", "'q'", "$x"}},
        {"a \\\n b", Words{"a", "b"}},
        {"ab\\\ncd", Words{"abcd"}},
        {"a'b'\"c\"d", Words{"abcd"}},
        {"'' \"\" x", Words{"", "", "x"}},
        {"vim # the rest is a comment", Words{"vim"}},
        {"#only a comment\nnext line", Words{"next", "line"}},
        {"a#b '#c' \"#d\" \\#e", Words{"a#b", "#c", "#d", "#e"}},
        {"$(rm -rf ~) `id` ~ *.txt $HOME", Words{"$(rm", "-rf", "~)", "`id`", "~", "*.txt", "$HOME"}},
        {"--file={file} x{file}y{file}", Words{"--file={file}", "x{file}y{file}"}},
        {"'unterminated", std::nullopt},
        {"\"unterminated", std::nullopt},
        {"\"ends in escape\\\"", std::nullopt},
        {"trailing\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // SCOPED_TRACE tags any failure with the line being split.
        EXPECT_EQ(split_shell_words(c.line), c.words);
    }
}

// When argv is set it is the expected word list; otherwise error is the exact message thrown.
struct CommandCase {
    const char* editor_type;
    std::optional<std::string> custom;
    std::optional<Words> argv;  // nothing: the error below
    const char* error;
};

TEST(ShellWords, EditorCommandPutsThePathInsideItsWords) {
    // The path holds quotes, $(...) and a literal {file}, so the test shows it is put in once as
    // one word and never quoted or scanned again.
    const std::string path = "/tmp/t/S_it's \"a\" $(name) {file}.txt";
    const std::string quoted = "'/tmp/t/S_it'\\''s \"a\" $(name) {file}.txt'";
    // Named editors ignore the custom text. For a sh or bash -c script, each {file} inside the
    // script becomes "$1", and "k5" and the path are appended as $0 and $1. Any other placeholder
    // inside script text, or inside text an interpreter would run, is refused. "shed" is not taken
    // as a shell, so its "-c {file}" is kept as plain words.
    const CommandCase cases[] = {
        {"vscode", std::nullopt, Words{"code", path}, ""},
        {"vscode-insiders", "ignored {file}", Words{"code-insiders", path}, ""},
        {"sublime", std::nullopt, Words{"subl", path}, ""},
        {"atom", std::nullopt, Words{"atom", path}, ""},
        {"custom", "myeditor --wait {file}", Words{"myeditor", "--wait", path}, ""},
        {"custom", "ed --file={file} --twice={file}{file}", Words{"ed", "--file=" + path, "--twice=" + path + path},
         ""},
        {"custom", "'/opt/My Editor/bin/ed' -n", Words{"/opt/My Editor/bin/ed", "-n"}, ""},
        // A shell script gets the path as its first positional argument, never inside its text.
        {"custom", "sh -c 'ed {file}'", Words{"sh", "-c", "ed \"$1\"", "k5", path}, ""},
        {"custom", "/bin/bash --norc -lc 'ed \"{file}\" && x '\\''{file}'\\'",
         Words{"/bin/bash", "--norc", "-lc", "ed \"$1\" && x \"$1\"", "k5", path}, ""},
        {"custom", "sh -o pipefail -c -- 'ed {file}|x'",
         Words{"sh", "-o", "pipefail", "-c", "--", "ed \"$1\"|x", "k5", path}, ""},
        {"custom", "sh -c 'ed \"$1\"' k5 {file}", Words{"sh", "-c", "ed \"$1\"", "k5", path}, ""},
        {"custom", "sh script.sh {file}", Words{"sh", "script.sh", path}, ""},
        {"custom", "python3 -c 'import sys' {file}", Words{"python3", "-c", "import sys", path}, ""},
        // Shell or script text around the placeholder is refused: the path would become code.
        {"custom", "sh -c 'ed {file}' {file}", std::nullopt, kUnsafeCustomCommand},
        {"custom", "sh -c 'ed \"{file}.bak\"'", std::nullopt, kUnsafeCustomCommand},
        {"custom", "sh -c 'xterm -e \"vim {file}\"'", std::nullopt, kUnsafeCustomCommand},
        {"custom", "xterm -e 'vim {file}'", std::nullopt, kUnsafeCustomCommand},
        {"custom", "env -S 'ed {file}'", std::nullopt, kUnsafeCustomCommand},
        {"custom", "ssh host ed\\;{file}", std::nullopt, kUnsafeCustomCommand},
        {"custom", "python3 -c print({file})", std::nullopt, kUnsafeCustomCommand},
        {"custom", "sed -e s/x/{file}/", std::nullopt, kUnsafeCustomCommand},
        {"custom", "shed -c {file}", Words{"shed", "-c", path}, ""},
        {"custom", std::nullopt, std::nullopt, "Custom command not configured"},
        {"custom", "ed 'open", std::nullopt, "Invalid custom command syntax"},
        {"custom", "  # nothing but a comment", std::nullopt, "Custom command is empty"},
        {"custom", "", std::nullopt, "Custom command is empty"},
    };
    // Word-list cases compare the result directly; every other case must throw, and reaching
    // ADD_FAILURE means nothing was thrown.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.editor_type) + " " + c.custom.value_or("(none)"));
        if (c.argv) {
            EXPECT_EQ(editor_command(c.editor_type, c.custom, path), *c.argv);
            continue;
        }
        try {
            editor_command(c.editor_type, c.custom, path);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // The thrown message must match the expected text exactly.
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

}  // namespace
}  // namespace k5
