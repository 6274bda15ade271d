/*
 * Copies a whole folder tree in either direction in two passes. A walk first lists every folder
 * and file as a Step, in sorted-name, depth-first order, and collects the skipped entries;
 * run_steps then makes each folder or copies each file in that order. Each folder's step comes
 * before its contents, so a parent exists before its children are written. Progress is one running
 * sum over the whole tree, with each file's own progress shifted by the sizes of the files before
 * it. Both passes watch the same stop token and throw TransferCancelled between entries.
 */
#include "remote/transfer/tree_copy.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "remote/transfer/skipped_entries.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// One thing to make or copy: a folder when dir is set, otherwise a file whose size counts toward
// the total.
struct Step {
    std::string from;
    std::string to;
    bool dir = false;
    std::uint64_t size = 0;
};

struct Walk {
    std::vector<Step> steps;
    std::vector<SkippedEntry> skipped;
    // Checked before each entry, so a long walk can be cancelled before any copy begins.
    std::stop_token stop;
};

std::string joined(const std::string& dir, const std::string& name) {
    // Avoids a doubled slash: joined("/", "a") is "/a" and joined("x", "a") is "x/a"; an empty dir
    // gives just the name.
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

void check_depth(int depth, const std::string& at) {
    // The root is depth 0, so the root plus 256 nested levels are walked, and the call for level
    // 257 throws.
    if (depth > kMaxTreeDepth)
        throw AppError::ssh("Directory tree too deep: more than " + std::to_string(kMaxTreeDepth) + " levels at " + at);
}

void walk_remote(RemoteFiles& files, const std::string& dir, const std::string& local, int depth, Walk& w) {
    check_depth(depth, dir);
    auto nodes = files.nodes(dir);
    // Sorted by name, so the copy order and its progress do not depend on the order in which the
    // server lists entries.
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const auto& n : nodes) {
        if (w.stop.stop_requested()) throw TransferCancelled();
        // A link whose target is a file is treated as that file; any other link stays Link and is
        // skipped below.
        auto kind = n.kind == RemoteNode::Kind::Link && n.target == RemoteNode::Kind::File ? n.target : n.kind;
        if (has_line_break(n.name))
            w.skipped.push_back({n.path, "a name with a line break"});
        else if (!is_plain_entry_name(n.name))
            w.skipped.push_back({n.path, "not a name a local file can have"});
        else if (kind == RemoteNode::Kind::File)
            w.steps.push_back({n.path, joined(local, n.name), false, n.size});
        else if (kind == RemoteNode::Kind::Directory) {
            // The folder's own step goes before the recursion, so the folder is created before its
            // contents.
            w.steps.push_back({n.path, joined(local, n.name), true, 0});
            walk_remote(files, n.path, joined(local, n.name), depth + 1, w);
        } else if (kind == RemoteNode::Kind::Link)
            w.skipped.push_back({n.path, "a link that is not followed"});
        else
            w.skipped.push_back({n.path, "not a regular file or folder"});
    }
}

void walk_local(const std::string& root, const std::string& dir, const std::string& remote, int depth, Walk& w) {
    check_depth(depth, dir);
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms never throw; an error during the listing ends the loop and is reported
    // just below.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) throw AppError::ssh("Failed to read local directory: " + ec.message());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (w.stop.stop_requested()) throw TransferCancelled();
        std::string path = joined(dir, name);
        struct stat st {};
        // lstat is used so that a link is seen as a link, not as what it points to.
        if (::lstat(path.c_str(), &st) != 0) continue;  // gone meanwhile
        if (has_line_break(name)) {
            w.skipped.push_back({path, "a name with a line break"});
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link is kept only when local_link_refusal gives no reason; stat then re-reads st
            // as the link's target, so a kept link is handled as the folder or file it points to.
            if (auto why = local_link_refusal(path, root)) {
                w.skipped.push_back({path, *why});
                continue;
            }
            ::stat(path.c_str(), &st);
        }
        if (S_ISDIR(st.st_mode)) {
            w.steps.push_back({path, joined(remote, name), true, 0});
            walk_local(root, path, joined(remote, name), depth + 1, w);
        } else if (auto why = local_file_refusal(path, st)) {
            w.skipped.push_back({path, *why});
        } else {
            w.steps.push_back({path, joined(remote, name), false, static_cast<std::uint64_t>(st.st_size)});
        }
    }
}

using StepFn = std::function<void(const Step&, const TransferControl&)>;

void run_steps(const std::vector<Step>& steps, const TransferControl& c, const StepFn& run) {
    // total is the sum of all file sizes (folders count 0); base is the sum for the steps already
    // done.
    std::uint64_t total = 0, base = 0;
    for (const auto& s : steps) total += s.size;
    for (const auto& s : steps) {
        if (c.stop.stop_requested()) throw TransferCancelled();
        // Each step gets its own control, with the same stop token and a progress callback that
        // adds base.
        TransferControl per_file{{}, c.stop, false};
        // Example: with files of 100 and 50 bytes, done=20 on the second file is reported as 120
        // of 150.
        if (c.progress) per_file.progress = [&](std::uint64_t done, std::uint64_t) { c.progress(base + done, total); };
        run(s, per_file);
        base += s.size;
    }
    // A final total-of-total report is sent even when the tree holds no files, as 0 of 0.
    if (c.progress) c.progress(total, total);
}

}  // namespace

std::vector<SkippedEntry> download_tree(RemoteFiles& files, const std::string& remote_dir, const std::string& local_dir,
                                        const TransferControl& c) {
    Walk w{{}, {}, c.stop};
    // The remote tree is walked before the local root is made, so a walk that throws leaves
    // nothing created locally.
    walk_remote(files, remote_dir, local_dir, 0, w);
    std::error_code ec;
    fs::create_directories(local_dir, ec);
    if (ec) throw AppError::ssh("Failed to create local directory: " + ec.message());
    run_steps(w.steps, c, [&](const Step& s, const TransferControl& per_file) {
        if (!s.dir) return files.download_file(s.from, s.to, per_file);
        // The parent folder's step ran earlier, so creating one level at a time is enough.
        fs::create_directory(s.to, ec);
        if (ec) throw AppError::ssh("Failed to create local directory: " + ec.message());
    });
    return w.skipped;
}

std::vector<SkippedEntry> upload_tree(RemoteFiles& files, const std::string& local_dir, const std::string& remote_dir,
                                      const TransferControl& c) {
    Walk w{{}, {}, c.stop};
    // The canonical form of local_dir is the root that local links are judged against.
    walk_local(local_canonical(local_dir), local_dir, remote_dir, 0, w);
    files.make_directory(remote_dir);
    run_steps(w.steps, c, [&](const Step& s, const TransferControl& per_file) {
        if (s.dir)
            files.make_directory(s.to);
        else
            files.upload_file(s.from, s.to, per_file);
    });
    return w.skipped;
}

}  // namespace k5
