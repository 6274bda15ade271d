/*
 * Splits command lines into words by POSIX shell quoting rules, and puts a path in place of a
 * {file} placeholder. split_shell_words is one left-to-right scan that builds the current word and
 * pushes it at each unquoted blank and at the end; replace_file_placeholder copies the word piece
 * by piece around each placeholder.
 */
#include "local/shell_words.hpp"

namespace k5 {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool escapable_in_double_quotes(char c) { return c == '"' || c == '$' || c == '`' || c == '\\'; }
}  // namespace

std::optional<std::vector<std::string>> split_shell_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;  // a word has begun, even if it is still empty ("")
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = line[i];
        if (is_blank(c)) {
            // Only a word that has begun is pushed, so runs of blanks make no empty words while ""
            // still makes one.
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else if (c == '#' && !in_word) {
            while (i + 1 < n && line[i + 1] != '\n') ++i;
        } else if (c == '\\') {
            // A backslash as the last character has nothing to escape, so the whole line is
            // refused.
            if (i + 1 == n) return std::nullopt;
            char next = line[++i];
            if (next == '\n') continue;  // a line continuation: both go
            word.push_back(next);
            in_word = true;
        } else if (c == '\'') {
            std::size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) return std::nullopt;
            // Copies the text between the quotes as it is; for 'a b' starting at i, end is i+4 and
            // 3 characters go in.
            word.append(line, i + 1, end - i - 1);
            i = end;
            in_word = true;
        } else if (c == '"') {
            in_word = true;
            for (++i;; ++i) {
                if (i == n) return std::nullopt;
                char d = line[i];
                if (d == '"') break;
                // The i + 1 < n check leaves a backslash just before the end as a literal; the
                // loop then reaches i == n and refuses the unclosed quote.
                if (d == '\\' && i + 1 < n) {
                    char next = line[i + 1];
                    if (next == '\n') {
                        ++i;
                        continue;
                    }
                    if (escapable_in_double_quotes(next)) {
                        word.push_back(next);
                        ++i;
                        continue;
                    }
                }
                // A backslash before any other character is kept together with it, so \a inside
                // double quotes stays as two characters.
                word.push_back(d);
            }
        } else {
            word.push_back(c);
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::string replace_file_placeholder(const std::string& word, const std::string& path) {
    static const std::string kPlaceholder = "{file}";
    std::string out;
    std::size_t from = 0;
    // The search resumes after the placeholder's end in the word, never inside the path, so a path
    // that itself contains {file} is not replaced again.
    for (std::size_t at; (at = word.find(kPlaceholder, from)) != std::string::npos; from = at + kPlaceholder.size())
        out.append(word, from, at - from).append(path);
    return out.append(word, from);
}

}  // namespace k5
