#pragma once
#include <string>
#include <vector>

namespace k5 {

// The words of a custom editor command with the path put in place of every "{file}", such that the path
// never becomes code, whatever the remote file's name holds:
// - a word that holds "{file}" is passed as an argument, so it carries the path as data; it may not hold
//   shell syntax around the placeholder (blanks, quotes, "$", "`", ";", "|", "&", "<", ">", "(", ")",
//   "\"), which a terminal's "-e", "env -S" or "ssh" would run through a shell again;
// - in the script of a POSIX shell's "-c" (the shell may be any word: after "env", "nice", "timeout",
//   "sudo" or a terminal's "-e"), "{file}" must stand as a shell word of its own ({file}, "{file}" or
//   '{file}'); it becomes "$1" and the path goes in as the script's first positional argument
//   (sh -c 'ed "$1"' k5 <path>; a word the template gives after the script stays its "$0");
// - after a script interpreter (python, perl, node, fish...), "{file}" must be a whole word.
// Anything else throws PlainError kUnsafeCustomCommand, which names the safe form.
std::vector<std::string> place_file_in_command(std::vector<std::string> words, const std::string& path);

inline constexpr const char* kUnsafeCustomCommand =
    "Unsafe custom command: {file} must be a word of its own, never part of shell or script text; "
    "for a shell script pass it as an argument: sh -c 'editor \"$1\"' k5 {file}";

}  // namespace k5
