#include "remote/transfer/resume_offset.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace k5 {

std::uint64_t download_start(bool resume, std::optional<std::uint64_t> part_size,
                             std::optional<std::uint64_t> remote_size) {
    if (!resume || !part_size) return 0;
    // A part longer than the remote file cannot be its beginning. A 500-byte part against a
    // 300-byte file gives 0, so the download starts over.
    if (remote_size && *part_size > *remote_size) return 0;
    return *part_size;
}

std::optional<std::uint64_t> upload_start(bool resume, std::optional<std::uint64_t> remote_size,
                                          std::uint64_t local_size) {
    if (!resume || !remote_size) return 0;
    // nullopt, unlike 0, marks a remote file that is longer than the local one, which an upload
    // never resumes onto.
    if (*remote_size > local_size) return std::nullopt;
    return *remote_size;
}

bool downloaded_before(bool resume, const std::string& local_path, std::uint64_t remote_size) {
    struct stat st {};
    if (!resume || ::lstat(local_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (static_cast<std::uint64_t>(st.st_size) != remote_size) return false;
    // Counts as finished only when the part is surely absent (ENOENT). Any other lstat failure
    // counts as not finished.
    return ::lstat((local_path + ".k5part").c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace k5
