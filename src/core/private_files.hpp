#pragma once
// The app's data folder and what the app keeps in it are the user's alone: folders 0700, files 0600,
// whatever the umask. Links are never followed inside the folder.
#include <filesystem>

namespace k5 {

// Creates `dir` with any missing parents (each 0700) and makes `dir` itself 0700.
// Throws std::system_error when it cannot be made.
void ensure_private_directory(const std::filesystem::path& dir);

// Creates `file` empty when missing and narrows it, and the SQLite journal files beside it ("-wal",
// "-shm", "-journal") if present, to 0600. Quietly leaves a file it cannot reach to whoever opens it next.
void ensure_private_database_file(const std::filesystem::path& file);

// Narrows everything under `root` (root included) to the owner's bits: folders to at most 0700, other
// files to at most 0600. Links are left as they are and not followed; a missing root is nothing to do.
void narrow_private_tree(const std::filesystem::path& root);

}  // namespace k5
