#include "local/editor_template.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/app_error.hpp"
#include "local/shell_words.hpp"

namespace k5 {

namespace {

const std::string kPlaceholder = "{file}";

bool has_placeholder(const std::string& word) { return word.find(kPlaceholder) != std::string::npos; }

std::string base_name(const std::string& word) { return word.substr(word.rfind('/') + 1); }

bool is_posix_shell(const std::string& word) {
    std::string name = base_name(word);
    for (const char* shell : {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash", "yash", "posh"})
        if (name == shell) return true;
    return false;
}

// Programs whose arguments may be code in a language of their own, where a path must not be spliced.
bool is_interpreter(const std::string& word) {
    std::string name = base_name(word);
    if (name.rfind("python", 0) == 0 || name.rfind("pypy", 0) == 0) return true;
    for (const char* p :
         {"perl", "ruby", "node", "nodejs", "php",  "lua",  "luajit", "tclsh",     "wish",  "fish",   "csh",
          "tcsh", "pwsh", "awk",  "gawk",   "mawk", "nawk", "sed",    "osascript", "xonsh", "elvish", "nu"})
        if (name == p) return true;
    return false;
}

bool is_shell_syntax(char c) { return c != '\0' && std::strchr(" \t\n;&|()<>$`'\"\\", c) != nullptr; }

// The index of the script word when words[shell] is a POSIX shell given "-c": its first operand after the
// options ("--" ends them; "-o"/"+o"/"-O"/"+O", "--rcfile" and "--init-file" take the next word).
std::optional<std::size_t> script_of_shell(const std::vector<std::string>& words, std::size_t shell) {
    bool command = false;
    for (std::size_t j = shell + 1; j < words.size(); ++j) {
        const std::string& w = words[j];
        if (w == "--") {
            if (command && j + 1 < words.size()) return j + 1;
            return std::nullopt;
        }
        if (w.size() > 1 && (w[0] == '-' || w[0] == '+')) {
            if (w.rfind("--", 0) == 0) {
                if (w == "--rcfile" || w == "--init-file") ++j;
                continue;
            }
            if (w[0] == '-' && w.find('c') != std::string::npos) command = true;
            if (w.find_first_of("oO") != std::string::npos) ++j;
            continue;
        }
        if (command) return j;
        return std::nullopt;  // a script file: the rest are its arguments
    }
    return std::nullopt;
}

// The script with every "{file}" that stands as a shell word of its own turned into "$1"; nothing when a
// "{file}" is part of a longer word (inside a string, a command substitution...).
std::optional<std::string> script_with_positional_file(const std::string& script) {
    auto is_break = [](char c) { return c != '\0' && std::strchr(" \t\n;&|()<>", c) != nullptr; };
    std::string out;
    const std::size_t n = script.size();
    std::size_t i = 0;
    while (i < n) {
        if (is_break(script[i])) {
            out += script[i++];
            continue;
        }
        const std::size_t start = i;
        char quote = 0;
        for (; i < n; ++i) {
            char c = script[i];
            if (quote == '\'') {
                if (c == '\'') quote = 0;
            } else if (c == '\\') {
                ++i;
            } else if (quote == '"') {
                if (c == '"') quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (is_break(c)) {
                break;
            }
        }
        i = std::min(i, n);
        std::string token = script.substr(start, i - start);
        if (!has_placeholder(token))
            out += token;
        else if (token == kPlaceholder || token == "\"" + kPlaceholder + "\"" || token == "'" + kPlaceholder + "'")
            out += "\"$1\"";
        else
            return std::nullopt;
    }
    return out;
}

}  // namespace

std::vector<std::string> place_file_in_command(std::vector<std::string> words, const std::string& path) {
    std::optional<std::size_t> script;
    std::size_t code_from = words.size();  // words from here on may be code of an interpreter
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!script && is_posix_shell(words[i])) script = script_of_shell(words, i);
        if (code_from == words.size() && is_interpreter(words[i])) code_from = i + 1;
    }
    bool positional = false;
    if (script && has_placeholder(words[*script])) {
        auto rewritten = script_with_positional_file(words[*script]);
        // A word after the script is its "$0"; any further one would be its "$1", which must be ours.
        const std::size_t after = words.size() - *script - 1;
        if (!rewritten || after > 1 || (after == 1 && has_placeholder(words.back())))
            throw PlainError(kUnsafeCustomCommand);
        words[*script] = *rewritten;
        positional = true;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string& w = words[i];
        if (!has_placeholder(w) || (positional && i == *script)) continue;
        if (w != kPlaceholder) {
            if (i >= code_from) throw PlainError(kUnsafeCustomCommand);
            std::string around = replace_file_placeholder(w, "");
            if (std::any_of(around.begin(), around.end(), is_shell_syntax)) throw PlainError(kUnsafeCustomCommand);
        }
        w = replace_file_placeholder(w, path);
    }
    if (positional) {
        if (*script + 1 == words.size()) words.push_back("k5");
        words.push_back(path);
    }
    return words;
}

}  // namespace k5
