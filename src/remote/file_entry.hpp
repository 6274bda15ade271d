#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace k5 {

// One entry of a directory listing, local or remote; both listings answer it in the same JSON form.
struct FileEntry {
    std::string name;
    std::string path;
    std::uint64_t size = 0;
    std::string modified;
    bool is_directory = false;
    std::string permissions;
};

// Keys in field order, snake_case.
Json to_json(const FileEntry& entry);

// Directories first, then by name after full Unicode lower-casing, compared byte by byte as UTF-8.
// Stable: entries that compare equal keep their order.
void sort_entries(std::vector<FileEntry>& entries);
// The same order as indexes into `entries`, for callers that keep more beside each entry.
std::vector<std::size_t> entry_order(const std::vector<FileEntry>& entries);

}  // namespace k5
