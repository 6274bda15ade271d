#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// The profile's external-editor settings (row 1 of editor_preferences).
struct EditorPreferences {
    bool enabled = true;
    std::string editor_type = "vscode";
    std::optional<std::string> custom_command;
    bool auto_sync = false;
    bool cleanup_on_close = true;
};
Json to_json(const EditorPreferences& p);

// The per-profile service of the external-editor integration. Building it only stores its two values.
class ExternalEditor {
public:
    ExternalEditor(std::filesystem::path temp_dir, std::shared_ptr<db::Pool> pool)
        : temp_dir(std::move(temp_dir)), pool(std::move(pool)) {}

    // Row 1 of editor_preferences, or the defaults when it is missing. Throws AppError Database.
    EditorPreferences load_editor_preferences() const;

    const std::filesystem::path temp_dir;
    const std::shared_ptr<db::Pool> pool;
};

}  // namespace k5
