#pragma once
// A folder's whole tree, local or remote, as compare and sync see it: every entry under the root by its
// path relative to it ("a/b.txt"), in path order.
//
// Links to files count as the files they lead to; links to folders are not followed and, like links that
// lead nowhere, pipes, sockets and devices, are kept as skipped with the reason. A remote tree comes from one
// `find` over an exec channel where the server has GNU find, else from walking the listings.
#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <utility>

#include "remote/transfer/remote_files.hpp"

namespace k5 {

struct TreeItem {
    enum class Kind { File, Folder, Skipped };
    Kind kind = Kind::File;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // seconds since the epoch
    std::string reason;      // Skipped
};

using FolderTree = std::map<std::string, TreeItem>;

// Called now and then with how many entries were read so far.
using ScanProgress = std::function<void(std::size_t entries)>;

// At most this many entries per tree ("Folder tree exceeds 1,000,000 entries").
inline constexpr std::size_t kTreeEntryCap = 1'000'000;

// Throws AppError SSH "Failed to read local directory: ..." / the remote listing's errors, and
// TransferCancelled once `stop` is requested.
FolderTree scan_local_tree(const std::string& root, std::stop_token stop, const ScanProgress& progress);
FolderTree scan_remote_tree(RemoteFiles& files, const std::string& root, std::stop_token stop,
                            const ScanProgress& progress);

// Runs both scans at once, the right one on a thread of its own that is joined before this returns (a local
// walk and a server's find overlap); the first failure is rethrown.
std::pair<FolderTree, FolderTree> scan_both(const std::function<FolderTree()>& left,
                                            const std::function<FolderTree()>& right);

// `root` and the relative `path` joined by one "/".
std::string tree_path(const std::string& root, const std::string& path);

}  // namespace k5
