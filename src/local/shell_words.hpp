#pragma once
#include <optional>
#include <string>
#include <vector>

namespace k5 {

// Splits a command line into words the way a POSIX shell would, without expanding anything:
// - blanks (space, tab, line feed) separate words; a "#" that starts a word comments out the rest of the line;
// - inside single quotes every character stands for itself;
// - inside double quotes a backslash escapes only `"`, `$`, "`" and `\` (elsewhere it stays), and a
//   backslash before a line feed removes both;
// - outside quotes a backslash escapes the next character, and before a line feed removes both;
// - quotes make a word even when empty ('' is one empty word).
// Answers nothing for an unterminated quote or a trailing backslash.
std::optional<std::vector<std::string>> split_shell_words(const std::string& line);

// Every "{file}" in `word` replaced by `path`; the word stays one word whatever the path holds.
std::string replace_file_placeholder(const std::string& word, const std::string& path);

}  // namespace k5
