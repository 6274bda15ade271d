#pragma once
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_decode.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// The profile's external-editor settings (row 1 of editor_preferences, a table of the profile database).
struct EditorPreferences {
    bool enabled = true;
    std::string editor_type = "vscode";
    std::optional<std::string> custom_command;
    bool auto_sync = false;
    bool cleanup_on_close = true;
};
Json to_json(const EditorPreferences& p);

template <>
struct JsonDecode<EditorPreferences> {
    static EditorPreferences decode(const Json& v);
};

// Row 1 of editor_preferences, or the defaults when it is missing. Throws AppError Database.
EditorPreferences load_editor_preferences(db::Pool& pool);
// Replaces row 1 whole; nothing is checked. Throws AppError Database.
void save_editor_preferences(db::Pool& pool, const EditorPreferences& p);

}  // namespace k5
