/*
 * Builds a FolderTree keyed by path relative to the root, for a local or a remote folder. Local
 * scans walk directories recursively with lstat, then stat for links. Links to folders and links
 * that lead nowhere are recorded as Skipped and not descended into. Remote scans first try a
 * single `find` run over exec, parsed by parse_listing. If that fails, they walk the server's
 * listings folder by folder. add() enforces the entry cap and reports progress, and scan_both runs
 * two scans in parallel.
 */
#include "remote/foldersync/folder_tree.hpp"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "core/app_error.hpp"
#include "remote/scp/exec_stream.hpp"
#include "remote/scp/shell_listing.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// 256 MiB cap on the `find` output.
constexpr std::size_t kTreeOutputCap = 256u << 20;
// The root is depth 0; a walk below depth 256 throws.
constexpr int kMaxDepth = 256;

void add(FolderTree& tree, std::string path, TreeItem item, const ScanProgress& progress) {
    // The cap is checked before inserting, so a tree never holds more than kTreeEntryCap entries.
    if (tree.size() >= kTreeEntryCap)
        throw AppError::ssh("Folder tree exceeds " + std::to_string(kTreeEntryCap) + " entries");
    tree.emplace(std::move(path), std::move(item));
    // Progress is reported on every 500th entry only; the scanners send the final count
    // themselves.
    if (progress && tree.size() % 500 == 0) progress(tree.size());
}

// A link is classified by its target: a link to a folder is Skipped, a link to a file counts as a
// file with the node's size and time, and a link to neither is treated as leading nowhere.
TreeItem item_of(const RemoteNode& n) {
    using Kind = RemoteNode::Kind;
    Kind kind = n.kind == Kind::Link ? n.target : n.kind;
    if (n.kind == Kind::Link && kind == Kind::Directory) return {TreeItem::Kind::Skipped, 0, 0, "a link to a folder"};
    if (kind == Kind::File) return {TreeItem::Kind::File, n.size, n.mtime, {}};
    if (kind == Kind::Directory) return {TreeItem::Kind::Folder, 0, n.mtime, {}};
    if (n.kind == Kind::Link) return {TreeItem::Kind::Skipped, 0, 0, "the link leads nowhere"};
    return {TreeItem::Kind::Skipped, 0, 0, "not a regular file or folder"};
}

void walk_local(const std::string& root, const std::string& rel, int depth, FolderTree& tree, std::stop_token& stop,
                const ScanProgress& progress) {
    if (depth > kMaxDepth) throw AppError::ssh("Directory tree too deep: more than 256 levels at " + rel);
    std::error_code ec;
    std::string dir = rel.empty() ? root : tree_path(root, rel);
    // An iterator error ends the loop and is thrown below; errors in subfolders surface as throws
    // from the recursive call.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (stop.stop_requested()) throw TransferCancelled();
        std::string name = it->path().filename().string();
        std::string path = rel.empty() ? name : rel + "/" + name;
        std::string full = tree_path(root, path);
        struct stat st {};
        // An entry that cannot be lstat'ed is left out of the tree.
        if (::lstat(full.c_str(), &st) != 0) continue;  // gone meanwhile
        bool link = S_ISLNK(st.st_mode);
        // stat follows the link and overwrites `st`, so a link to a file takes its target's size
        // and time.
        if (link && ::stat(full.c_str(), &st) != 0) {
            add(tree, path, {TreeItem::Kind::Skipped, 0, 0, "the link leads nowhere"}, progress);
        } else if (S_ISDIR(st.st_mode)) {
            if (link) {
                add(tree, path, {TreeItem::Kind::Skipped, 0, 0, "a link to a folder"}, progress);
                continue;
            }
            add(tree, path, {TreeItem::Kind::Folder, 0, st.st_mtim.tv_sec, {}}, progress);
            walk_local(root, path, depth + 1, tree, stop, progress);
        } else if (S_ISREG(st.st_mode)) {
            add(tree, path, {TreeItem::Kind::File, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, {}},
                progress);
        } else {
            add(tree, path, {TreeItem::Kind::Skipped, 0, 0, "not a regular file or folder"}, progress);
        }
    }
    if (ec) throw AppError::ssh("Failed to read local directory: " + ec.message());
}

void walk_remote(RemoteFiles& files, const std::string& root, const std::string& rel, int depth, FolderTree& tree,
                 std::stop_token& stop, const ScanProgress& progress) {
    if (depth > kMaxDepth) throw AppError::ssh("Directory tree too deep: more than 256 levels at " + rel);
    for (const auto& n : files.nodes(rel.empty() ? root : tree_path(root, rel))) {
        if (stop.stop_requested()) throw TransferCancelled();
        std::string path = rel.empty() ? n.name : rel + "/" + n.name;
        TreeItem item = item_of(n);
        bool folder = item.kind == TreeItem::Kind::Folder;
        add(tree, path, std::move(item), progress);
        if (folder) walk_remote(files, root, path, depth + 1, tree, stop, progress);
    }
}

// The whole tree in one `find`: names end with NUL and paths are relative; links are not descended into.
const std::string& tree_script() {
    // `cd` failing exits with status 2. LC_ALL=C keeps find's output locale-independent. Each
    // entry is a prefix ("L " for a dangling link, which is pruned, "- " otherwise), then its
    // type, size, mtime in seconds, octal mode and relative path, ending in NUL.
    static const std::string script =
        "cd -- \"$1\" || exit 2\n"
        "echo F; LC_ALL=C exec find -L . -mindepth 1 \\( -xtype l -printf \"L \" -prune -o -printf \"- \" \\)"
        " -printf \"%y %s %T@ %m %P\\0\"\n";
    return script;
}

}  // namespace

std::pair<FolderTree, FolderTree> scan_both(const std::function<FolderTree()>& left,
                                            const std::function<FolderTree()>& right) {
    FolderTree r;
    std::exception_ptr right_failure;
    // If right() throws, the exception is held and rethrown only after left() has finished. If
    // left() throws, the jthread's destructor joins first, and any right failure is dropped.
    std::jthread other([&] {
        try {
            r = right();
        } catch (...) {
            right_failure = std::current_exception();
        }
    });
    FolderTree l = left();
    other.join();
    if (right_failure) std::rethrow_exception(right_failure);
    return {std::move(l), std::move(r)};
}

// Local and remote paths are joined the same way, through remote_child.
std::string tree_path(const std::string& root, const std::string& path) { return remote_child(root, path); }

FolderTree scan_local_tree(const std::string& root, std::stop_token stop, const ScanProgress& progress) {
    struct stat st {};
    // stat follows links, so a root that is a link to a folder is accepted.
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::ssh("Failed to read local directory: " + root + " is not a folder");
    FolderTree tree;
    walk_local(root, "", 0, tree, stop, progress);
    // The final count, which add() reports only when it falls on a multiple of 500.
    if (progress) progress(tree.size());
    return tree;
}

FolderTree scan_remote_tree(RemoteFiles& files, const std::string& root, std::stop_token stop,
                            const ScanProgress& progress) {
    FolderTree tree;
    auto r = run_exec(*files.connection(), shell_script_line(tree_script(), {root}), kTreeOutputCap,
                      "Failed to read directory", stop);
    // Any failed exec, whatever its cause, falls back to the per-folder walk.
    if (r.ok()) {
        for (auto& n : parse_listing(r.out, root)) add(tree, n.name, item_of(n), progress);
    } else {
        // No GNU find (or it stumbled on part of the tree): the listings, folder by folder.
        walk_remote(files, root, "", 0, tree, stop, progress);
    }
    if (progress) progress(tree.size());
    return tree;
}

}  // namespace k5
