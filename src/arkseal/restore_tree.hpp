#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arkseal/manifest.hpp"

namespace k5::arkseal {

// Writes entries below one destination folder without ever leaving it: every path is walked from the
// destination with directory descriptors, and a symbolic link met on the way or at the end is refused,
// never followed. New folders start as 0700 and new files as 0600; their recorded permission bits
// (without setuid, setgid and sticky) and times are applied by apply_metadata().
class RestoreTree {
public:
    // Opens an existing destination folder. Io.
    explicit RestoreTree(const std::string& destination);
    ~RestoreTree();
    RestoreTree(const RestoreTree&) = delete;
    RestoreTree& operator=(const RestoreTree&) = delete;

    // The folder and its missing parents. Io.
    void create_dir(const std::string& path);
    // Creates or empties the file, after its missing parent folders; answers its descriptor. Io.
    int create_file(const std::string& path);
    // Whether a file (of any kind but a folder) is at the path; missing folders on the way mean no.
    bool file_exists(const std::string& path);
    // A new file beside a taken one, named "name (n).ext" with the first free n; answers its descriptor
    // and sets `renamed` to its path. Io.
    int create_renamed_file(const std::string& path, std::string& renamed);
    // Permission bits and modification time of an existing entry (access time untouched). Missing entries
    // and symbolic links are passed over; a failure to set either is ignored.
    void apply_metadata(const FileEntry& entry);
    // The same for the entry when it was written under another path.
    void apply_metadata(const FileEntry& entry, const std::string& path);

private:
    // The descriptor of the folder holding the last component, walking (and with `create`, making)
    // the folders before it. -1 when a folder is missing and `create` is false.
    int parent_dir(const std::vector<std::string_view>& comps, bool create, const std::string& path);
    void close_stack_from(std::size_t depth);

    int root_fd_;
    std::vector<std::string> stack_names_;
    std::vector<int> stack_fds_;
};

// The names of a "/"-joined path without empty and "." components.
std::vector<std::string_view> path_components(std::string_view path);

}  // namespace k5::arkseal
