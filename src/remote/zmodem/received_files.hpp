#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace k5 {

// A private folder (0700) under the temporary directory, removed with all it holds when it goes.
// Throws std::system_error when it cannot be made.
class PrivateTempFolder {
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Moves the complete files a `rz` received into `folder` (named in the order they came) to where the person
// chose: the first to `chosen` (replacing a file there, as the save dialog asked), the others beside it under
// their own names, never over a file already there. A move across file systems copies to a hidden name beside
// the target first, so no half-written file is ever left under the name. Answers the paths written.
// Throws std::system_error (the path in its text) on the first file that cannot be placed.
std::vector<std::filesystem::path> place_received(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& names,
                                                  const std::filesystem::path& chosen);

}  // namespace k5
