#pragma once
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace k5 {

// Writes `content` to a temporary file beside `path`, syncs it and renames it over `path`, so readers
// see the old file or the new one, never a half-written one. Throws std::system_error.
void write_file_atomic(const std::filesystem::path& path, const std::string& content, unsigned mode = 0644);

// A folder only its owner may enter (0700, whatever the umask), its parents made as needed. One that exists
// must be a folder of ours, not a link, and is narrowed to 0700. Throws std::system_error.
void make_private_directory(const std::filesystem::path& folder);

// True for a name that stays one entry inside the folder it is joined to: not empty, not "." or "..",
// and without "/", "\\" or NUL. Names listed by a remote peer must pass before they name a local file.
bool is_plain_entry_name(std::string_view name);

// Why a whole-file read gave up: the system's reason, or the file is no regular file or too big.
class FileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a regular file of at most `limit` bytes. Anything else (a folder, a device such as
// /dev/zero, a FIFO nobody writes to, a file over the limit or one that grows past it while being read) is
// refused without waiting and without reading more than the limit. Throws FileReadError.
std::string read_whole_file(const std::filesystem::path& path, std::uint64_t limit);

// "512 MiB", "64 KiB", "100 bytes"
std::string byte_size_text(std::uint64_t bytes);

}  // namespace k5
