#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace k5 {

struct ProfileMetadata {
    std::string id;
    std::string display_name;
    std::string last_used_at;
    std::string db_path;
};
Json to_json(const ProfileMetadata& p);

struct RegistryData {
    std::optional<std::string> active_profile_id;
    std::map<std::string, ProfileMetadata> profiles;
};

// The list of profiles, kept in "profiles.json" and written back whole after every change.
class ProfileRegistry {
public:
    // Creates base_dir when missing and reads the file; throws AppError (Database) when it cannot.
    explicit ProfileRegistry(std::filesystem::path base_dir);

    const std::filesystem::path& base_dir() const { return base_dir_; }
    const std::filesystem::path& registry_path() const { return registry_path_; }

    // Newest lastUsedAt first (compared as text).
    std::vector<ProfileMetadata> list() const;
    // Writes the current data; throws AppError (Database). Saves run one at a time.
    void save() const;

    // Change the data under the write lock; call save() afterwards.
    template <class F>
    auto modify(F&& change) {
        std::unique_lock lock(data_lock_);
        return change(data_);
    }
    template <class F>
    auto read(F&& look) const {
        std::shared_lock lock(data_lock_);
        return look(data_);
    }

    static std::string render(const RegistryData& data);
    // nullopt when the text is not a registry document.
    static std::optional<RegistryData> parse(const std::string& text);

private:
    std::filesystem::path base_dir_;
    std::filesystem::path registry_path_;
    mutable std::shared_mutex data_lock_;
    mutable std::mutex save_lock_;
    RegistryData data_;
};

}  // namespace k5
