#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arkseal/manifest.hpp"

namespace k5::arkseal {

// What the scan saw of a file, to notice when it changes before its bytes are read.
struct SourceStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    std::uint64_t size = 0;
    std::int64_t mtime_sec = 0;
    long mtime_nsec = 0;
};

struct ScanResult {
    FileIndex index;
    std::vector<SourceStamp> stamps;     // one per entry of index.entries
    std::vector<std::string> top_paths;  // the inputs after glob expansion, in order
    bool archive = false;                // two or more inputs, or any folder
};

// Walks every input (a file, a folder or a glob pattern) into the manifest, a folder before its contents
// in the order the file system lists them. Symbolic links below an input are left out; an input that is a
// link is followed. PathNotFound, PathTraversal, Other "Invalid glob pattern: {}", Io naming an item
// that cannot be read, Other "Duplicate entry path in archive: {}".
ScanResult scan_paths(const std::vector<std::string>& inputs);

}  // namespace k5::arkseal
