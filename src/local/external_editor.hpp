#pragma once
#include <filesystem>
#include <memory>

#include "profile/db/database.hpp"

namespace k5 {

// The per-profile service of the external-editor integration. Building it only stores its two values.
class ExternalEditor {
public:
    ExternalEditor(std::filesystem::path temp_dir, std::shared_ptr<db::Pool> pool)
        : temp_dir(std::move(temp_dir)), pool(std::move(pool)) {}

    const std::filesystem::path temp_dir;
    const std::shared_ptr<db::Pool> pool;
};

}  // namespace k5
