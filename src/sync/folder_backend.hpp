#pragma once
#include <filesystem>

#include "sync/backend.hpp"

namespace k5::sync {

// A folder of the local file system (what a Syncthing, Dropbox or Nextcloud client keeps in step). An
// object is written to a hidden temporary file, synced, and linked into place under its name, so a reader
// never sees half an object; a name already there is left as it is.
class FolderBackend : public Backend {
public:
    explicit FolderBackend(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::vector<std::string> list() override;
    std::vector<std::uint8_t> get(const std::string& name) override;
    void put(const std::string& name, std::span<const std::uint8_t> bytes) override;
    void remove(const std::string& name) override;
    void check() override;

private:
    std::filesystem::path folder_;
};

}  // namespace k5::sync
