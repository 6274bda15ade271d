/*
 * Finds a desktop user directory by reading user-dirs.dirs from the configuration directory line
 * by line. config_dir picks that directory from XDG_CONFIG_HOME or HOME, parse_line accepts only a
 * line for the wanted key with a double-quoted value and turns it into an absolute path, and
 * xdg_user_dir keeps the last match. Nothing is cached; HOME is read once per call and passed to
 * both steps.
 */
#include "core/user_dirs.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace k5 {

namespace fs = std::filesystem;

namespace {

fs::path home_dir() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives an empty path, which later rules out "$HOME" values and the
    // ~/.config fallback.
    return home && *home ? fs::path(home) : fs::path();
}

fs::path config_dir(const fs::path& home) {
    // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and ignored.
    if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg && *cfg == '/') return cfg;
    if (home.empty()) return {};
    return home / ".config";
}

void skip_blanks(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// One line of the form XDG_<NAME>_DIR="value"; the value is shell-quoted, so a backslash escapes the
// next character. Relative values start with $HOME; anything else must be absolute.
std::optional<fs::path> parse_line(std::string_view line, std::string_view key, const fs::path& home) {
    skip_blanks(line);
    // After the key only blanks may come before "=", so a longer name such as XDG_DOWNLOAD_DIRS
    // never matches XDG_DOWNLOAD_DIR.
    if (line.substr(0, key.size()) != key) return std::nullopt;
    line.remove_prefix(key.size());
    skip_blanks(line);
    if (line.empty() || line.front() != '=') return std::nullopt;
    line.remove_prefix(1);
    skip_blanks(line);
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);

    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            value += c;
        }
    }
    // A value with no closing quote, including one that ends in a lone backslash, is rejected; any
    // text after the closing quote is ignored.
    if (!closed) return std::nullopt;

    fs::path result;
    if (std::string_view(value).substr(0, 5) == "$HOME") {
        if (home.empty()) return std::nullopt;
        std::string rest = value.substr(5);
        if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEx" is no path below home
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        result = rest.empty() ? home : home / rest;
    } else if (!value.empty() && value.front() == '/') {
        result = value;
    } else {
        return std::nullopt;
    }
    std::string text = result.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

}  // namespace

std::optional<fs::path> xdg_user_dir(std::string_view name) {
    fs::path home = home_dir();
    fs::path cfg = config_dir(home);
    if (cfg.empty()) return std::nullopt;
    std::ifstream in(cfg / "user-dirs.dirs");
    if (!in) return std::nullopt;
    const std::string key = "XDG_" + std::string(name) + "_DIR";
    std::optional<fs::path> found;
    std::string line;
    while (std::getline(in, line)) {
        if (auto p = parse_line(line, key, home)) found = std::move(p);  // the last definition wins
    }
    return found;
}

}  // namespace k5
