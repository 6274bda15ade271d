/*
 * Builds the manifest for sealing by walking each input recursively and recording one FileEntry
 * and one SourceStamp per item, in the same order. scan_paths expands glob inputs, stats each
 * resulting path (following a link), derives its archive path from its last component, and hands
 * it to Walker. Walker recurses with lstat and skips links. Afterwards it stamps the creation
 * time, rejects duplicate archive paths, and decides whether the result is an archive.
 */
#include "arkseal/scanner.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <unordered_set>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/dir_handle.hpp"
#include "arkseal/glob_expand.hpp"
#include "arkseal/path_parts.hpp"

namespace k5::arkseal {

namespace {

// A time before 1970 cannot be stored; such files are sealed with the epoch instead.
FileTime clamp_time(const timespec& ts) {
    if (ts.tv_sec < 0) return {};
    return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

FileTime now_time() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // A clock set before 1970 yields the epoch.
    if (ns < 0) return {};
    // For example, 1500000000 ns becomes {1, 500000000}.
    return {ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

class Walker {
public:
    explicit Walker(ScanResult& out) : out_(out) {}

    // `path` exists; `entry_path` is its place in the archive.
    void walk(const std::string& path, const std::string& entry_path, const struct stat& st) {
        add(path, entry_path, st);
        if (!S_ISDIR(st.st_mode)) return;
        // All children are named before any is visited, in the order readdir returned them.
        for (const auto& name : list(path)) {
            std::string child = join_path(path, name);
            struct stat cst;
            if (::lstat(child.c_str(), &cst) != 0) throw ArksealError::io_at(errno, "read", display_path(child));
            // Links below an input are left out entirely, unlike an input that is itself a link.
            if (S_ISLNK(cst.st_mode)) continue;
            // An empty entry_path, which comes from an input ending in ".", places the children at
            // the archive root under their bare names.
            walk(child, entry_path.empty() ? name : entry_path + "/" + name, cst);
        }
    }

private:
    std::vector<std::string> list(const std::string& dir) {
        DirHandle d(::opendir(dir.c_str()));
        if (!d) throw ArksealError::io_at(errno, "read", display_path(dir));
        std::vector<std::string> names;
        while (true) {
            // errno is reset so that a null from readdir can tell the end of the folder from a
            // read error.
            errno = 0;
            dirent* e = ::readdir(d.get());
            if (!e) {
                if (errno != 0) throw ArksealError::io_at(errno, "read", display_path(dir));
                break;
            }
            std::string_view n = e->d_name;
            if (n != "." && n != "..") names.emplace_back(n);
        }
        return names;
    }

    void add(const std::string& path, const std::string& entry_path, const struct stat& st) {
        FileEntry e;
        e.path = entry_path;
        e.source = path;
        e.is_dir = S_ISDIR(st.st_mode);
        // Folders add nothing to total_size.
        e.size = e.is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
        e.mode = st.st_mode;
        e.modified = clamp_time(st.st_mtim);
        out_.index.total_size += e.size;
        out_.index.entries.push_back(std::move(e));
        // The stamp is pushed together with the entry, so stamps[i] always describes entries[i].
        out_.stamps.push_back(
            {st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    }

    ScanResult& out_;
};

// The archive path of an input: its last component below its parent.
std::string top_entry_path(const std::string& path) {
    PathParts p = PathParts::of(path);
    // Inputs such as "/" or "" have no component to name an entry, and are rejected.
    if (p.components.empty()) throw ArksealError::path_traversal(display_path(p.absolute ? "/" : ""));
    const std::string& last = p.components.back();
    // Only the last component is checked. For example, "a/.." is rejected, while "a/." resolves to
    // "a" because that "." is dropped.
    if (last == "..") throw ArksealError::path_traversal("..");
    // For example, "." or "./" yields "", which puts the folder's contents at the archive root.
    if (last == ".") return "";
    return last;
}

}  // namespace

ScanResult scan_paths(const std::vector<std::string>& inputs) {
    ScanResult out;
    out.index.root_name = "archive";
    // With a single input, its last name becomes the root name. Otherwise, or when that name is
    // "." or "..", the root name stays "archive".
    if (inputs.size() == 1) {
        if (auto name = last_name(inputs.front())) out.index.root_name = display_path(*name);
    }

    Walker walker(out);
    for (const auto& input : inputs) {
        std::vector<std::string> paths;
        // The display text decides whether the input is a pattern, but the raw input is what gets
        // expanded.
        if (is_glob_pattern(display_path(input)))
            paths = expand_glob(input);
        else
            paths.push_back(input);
        for (const auto& path : paths) {
            struct stat st;
            // stat follows links, so an input that is a link is walked as its target.
            if (::stat(path.c_str(), &st) != 0) throw ArksealError::path_not_found(display_path(path));
            out.top_paths.push_back(path);
            walker.walk(path, top_entry_path(path), st);
        }
    }
    out.index.created_at = now_time();

    // Two entries with one path would overwrite each other when opened.
    std::unordered_set<std::string_view> seen;
    for (const auto& e : out.index.entries) {
        // seen holds views into the entries' own path strings, which stay in place because entries
        // is not changed during this loop.
        if (!seen.insert(e.path).second)
            throw ArksealError::other("Duplicate entry path in archive: " + display_path(e.path));
        out.archive = out.archive || e.is_dir;
    }
    // Only a single input that is not a folder leaves archive false.
    out.archive = out.archive || inputs.size() >= 2;
    return out;
}

}  // namespace k5::arkseal
