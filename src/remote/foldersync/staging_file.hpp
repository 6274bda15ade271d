#pragma once
// A private temporary file (0600, under the system's temporary folder) for bytes passing through this machine:
// a remote file read for its hash, a copy between two servers. Removed when dropped.
#include <string>

namespace k5 {

struct StagingFile {
    // Throws AppError SSH "Failed to create local file: {os text}".
    StagingFile();
    ~StagingFile();
    StagingFile(const StagingFile&) = delete;
    StagingFile& operator=(const StagingFile&) = delete;
    std::string path;
};

}  // namespace k5
