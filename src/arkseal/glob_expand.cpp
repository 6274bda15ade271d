/*
 * Expands a glob pattern into the existing paths it matches. The pattern's syntax is checked
 * first, and then it is split on "/" into components. Those components are walked one by one from
 * either "/" or the current folder, and each step turns the list of paths reached so far into the
 * next list. A literal component is tested with stat. A wildcard component is matched with fnmatch
 * against a sorted folder listing. A "**" component stands for a base and every folder below it.
 * Components before the last keep only folders, while the last keeps any entry that exists.
 */
#include "arkseal/glob_expand.hpp"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/dir_handle.hpp"
#include "arkseal/path_parts.hpp"

namespace k5::arkseal {

namespace {

[[noreturn]] void syntax_error(std::size_t pos, const char* message) {
    throw ArksealError::other("Invalid glob pattern: Pattern syntax error near position " + std::to_string(pos) + ": " +
                              message);
}

// The pattern rules: at most two stars in a row, "**" only as a whole component, and "[" opening a set
// that is closed by a "]" after at least one member ("[]]" and "[!]]" hold a "]").
void check_syntax(const std::string& p) {
    // Walks the pattern once. A run of stars and a bracket set are each consumed whole, so a "*"
    // inside a set is never read as a wildcard.
    std::size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        if (c == '*') {
            std::size_t first = i;
            while (i < p.size() && p[i] == '*') ++i;
            std::size_t count = i - first;
            // The position given is that of the third star. For "a***", first is 1, so the error
            // is reported at 3.
            if (count > 2) syntax_error(first + 2, "wildcards are either regular `*` or recursive `**`");
            if (count == 2) {
                bool starts_component = first == 0 || p[first - 1] == '/';
                if (!starts_component) syntax_error(first - 1, "recursive wildcards must form a single path component");
                if (i < p.size() && p[i] != '/')
                    syntax_error(i, "recursive wildcards must form a single path component");
            }
            continue;
        }
        if (c == '[') {
            std::size_t close = std::string::npos;
            // "[!" needs at least four characters, as in "[!x]". The search for "]" starts after
            // the first member, so "[!]]" closes at its second "]". A "[!" with fewer characters
            // left matches neither branch and stays unclosed.
            if (i + 4 <= p.size() && p[i + 1] == '!')
                close = p.find(']', i + 3);
            else if (i + 3 <= p.size() && p[i + 1] != '!')
                close = p.find(']', i + 2);
            if (close == std::string::npos) syntax_error(i, "invalid range pattern");
            i = close + 1;
            continue;
        }
        ++i;
    }
}

bool is_dir(const std::string& path) {
    struct stat st;
    // An empty path is the current folder, which is how a relative walk's empty base is tested.
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Names in a folder, sorted; an unreadable folder has none.
std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    DirHandle d(::opendir(dir.empty() ? "." : dir.c_str()));
    // A folder that cannot be opened yields no names, so its branch of the walk simply ends.
    if (!d) return names;
    while (dirent* e = ::readdir(d.get())) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Depth first: each folder is added before the folders inside it, and siblings come in sorted
// order. stat follows symbolic links, so a linked folder counts as a folder.
void add_descendant_dirs(const std::string& dir, std::vector<std::string>& out) {
    for (const auto& name : list_dir(dir)) {
        std::string child = join_path(dir, name);
        if (is_dir(child)) {
            out.push_back(child);
            add_descendant_dirs(child, out);
        }
    }
}

}  // namespace

bool is_glob_pattern(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

std::vector<std::string> expand_glob(const std::string& pattern) {
    check_syntax(pattern);
    const bool absolute = !pattern.empty() && pattern.front() == '/';
    std::vector<std::string> comps;
    for (std::size_t start = 0; start < pattern.size();) {
        std::size_t slash = pattern.find('/', start);
        if (slash == std::string::npos) slash = pattern.size();
        // Empty components from "//", a leading "/" or a trailing "/" are dropped, so "a//b/"
        // gives the components "a" and "b".
        if (slash > start) comps.push_back(pattern.substr(start, slash - start));
        start = slash + 1;
    }

    // The empty base stands for the current folder. is_dir and list_dir map it to ".".
    std::vector<std::string> current{absolute ? "/" : ""};
    for (std::size_t k = 0; k < comps.size(); ++k) {
        const std::string& comp = comps[k];
        const bool last = k + 1 == comps.size();
        std::vector<std::string> next;
        for (const auto& base : current) {
            if (comp == "**") {
                // Zero or more folders; as the last component it stands for everything below.
                std::vector<std::string> dirs{base};
                add_descendant_dirs(base, dirs);
                if (last) {
                    for (const auto& d : dirs)
                        for (const auto& name : list_dir(d)) next.push_back(join_path(d, name));
                } else {
                    next.insert(next.end(), dirs.begin(), dirs.end());
                }
            } else if (is_glob_pattern(comp)) {
                for (const auto& name : list_dir(base)) {
                    // FNM_NOESCAPE makes a backslash literal. FNM_PERIOD is not set, so "*" also
                    // matches names that begin with ".".
                    if (::fnmatch(comp.c_str(), name.c_str(), FNM_NOESCAPE) != 0) continue;
                    std::string path = join_path(base, name);
                    // Before the last component, only folders are kept so that the next step can
                    // list them.
                    if (last || is_dir(path)) next.push_back(std::move(path));
                }
            } else {
                std::string path = join_path(base, comp);
                if (last ? exists(path) : is_dir(path)) next.push_back(std::move(path));
            }
        }
        current = std::move(next);
    }
    // A pattern with no components, such as "" or "/", matches nothing rather than the starting
    // folder.
    if (comps.empty()) return {};
    return current;
}

}  // namespace k5::arkseal
