#pragma once
#include <filesystem>
#include <string>

namespace k5 {

// Writes `content` to a temporary file beside `path`, syncs it and renames it over `path`, so readers
// see the old file or the new one, never a half-written one. Throws std::system_error.
void write_file_atomic(const std::filesystem::path& path, const std::string& content, unsigned mode = 0644);

}  // namespace k5
