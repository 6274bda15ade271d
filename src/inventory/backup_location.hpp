#pragma once
#include <ctime>
#include <filesystem>
#include <string>

namespace k5 {

// "Backup_%B_%d_%Y_%I_%M_%S_%P" of the local time, with English month names whatever the locale,
// e.g. Backup_March_05_2025_02_07_09_pm.
std::string backup_folder_name(std::time_t when);

// Where a full backup goes: the downloads directory, else the documents directory, else the
// working directory; an empty path when none of them is known (the folder name is then relative).
std::filesystem::path backup_base_directory();

}  // namespace k5
