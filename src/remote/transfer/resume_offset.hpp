#pragma once
// Where a resumed transfer continues, from what is already at its destination.
#include <cstdint>
#include <optional>
#include <string>

namespace k5 {

// A download into "<local>.k5part": the part's size when it can be the start of the remote file (no
// longer than it; any size when the remote size is unknown), else 0 (the part is of another file). 0
// without resume or without a part.
std::uint64_t download_start(bool resume, std::optional<std::uint64_t> part_size,
                             std::optional<std::uint64_t> remote_size);

// An upload onto a remote file: its size when it is no longer than the local file; nullopt when it is
// longer (never resumed onto: it is not a beginning of this file). 0 without resume or without a remote file.
std::optional<std::uint64_t> upload_start(bool resume, std::optional<std::uint64_t> remote_size,
                                          std::uint64_t local_size);

// A file of a resumed folder download that an earlier run finished: the local file there as a regular file
// of the remote's size, no "<local>.k5part" beside it. False without resume.
bool downloaded_before(bool resume, const std::string& local_path, std::uint64_t remote_size);

}  // namespace k5
