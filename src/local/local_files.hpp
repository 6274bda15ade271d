#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "remote/file_entry.hpp"

// The file manager's local side. Paths are used exactly as given; every failure is a PlainError whose
// text names the step that failed and the operating system's reason.
namespace k5::local_files {

// The directory's entries, each described by its own status (links are not followed), in listing order.
std::vector<FileEntry> list_directory(const std::string& path);
// HOME when set and not empty, else the user database's home directory.
std::string home_directory();
// The answer travels to the page as a JSON array of numbers (up to four characters a byte), and a page's
// string ends near 2^31 characters: beyond this the file could not reach the page anyway.
inline constexpr std::uint64_t kReadFileLimit = 512ull << 20;
// A regular file of at most kReadFileLimit bytes; anything else is refused with a clear reason.
std::vector<std::uint8_t> read_file(const std::string& path);
// Creates or truncates, then writes every byte; parent directories are not created.
void write_file(const std::string& path, const std::vector<std::uint8_t>& content);
// The directory and every missing parent; an existing directory is success.
void create_folder(const std::string& path);
void rename_file(const std::string& old_path, const std::string& new_path);
void delete_file(const std::string& path);
// In order, stopping at the first failure: directories recursively (links inside are removed, never
// followed), anything else, a symbolic link included, as a file.
void delete_paths(const std::vector<std::string>& paths);

}  // namespace k5::local_files
