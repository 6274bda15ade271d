#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace k5::arkseal {

// Seconds and nanoseconds since 1970-01-01 UTC.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    bool operator==(const FileTime&) const = default;
};

// One sealed file or folder, in content order.
struct FileEntry {
    std::string path;                   // "/"-joined names below the destination folder
    std::optional<std::string> source;  // where sealing read it; ignored by opening
    std::uint64_t size = 0;             // 0 for folders
    std::uint32_t mode = 0;             // the whole st_mode word
    FileTime modified;
    bool is_dir = false;
    bool operator==(const FileEntry&) const = default;
};

struct FileIndex {
    std::string root_name;
    std::vector<FileEntry> entries;
    std::uint64_t total_size = 0;
    FileTime created_at;
    bool operator==(const FileIndex&) const = default;
};

// Other "Failed to encode file index: {}" for a path that is not UTF-8 or a time before 1970;
// IndexTooLarge above MAX_INDEX_SIZE.
std::vector<std::uint8_t> encode_file_index(const FileIndex& index);
// IndexTooLarge above MAX_INDEX_SIZE; Other "Failed to decode file index: {}". Trailing bytes are ignored.
FileIndex decode_file_index(const std::vector<std::uint8_t>& bytes);
// Other "Empty root_name in FileIndex"; PathTraversal for an absolute path, a ".." component or a NUL;
// Other "Total size mismatch: expected {}, got {}".
void validate_file_index(const FileIndex& index);

}  // namespace k5::arkseal
