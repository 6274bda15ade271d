/*
 * Converts EditorPreferences to and from JSON with camelCase keys, and loads and stores it as the
 * single row with id 1 in editor_preferences.
 */
#include "profile/editor_preferences.hpp"

namespace k5 {

Json to_json(const EditorPreferences& p) {
    return Json{{"enabled", p.enabled},
                {"editorType", p.editor_type},
                {"customCommand", or_null(p.custom_command)},
                {"autoSync", p.auto_sync},
                {"cleanupOnClose", p.cleanup_on_close}};
}

EditorPreferences JsonDecode<EditorPreferences>::decode(const Json& v) {
    // customCommand is the only key read as optional; the other four must be present or the reader
    // fails.
    RecordReader r(v, "EditorPreferences", 5);
    EditorPreferences p;
    p.enabled = r.required<bool>("enabled");
    p.editor_type = r.required<std::string>("editorType");
    p.custom_command = r.optional<std::string>("customCommand");
    p.auto_sync = r.required<bool>("autoSync");
    p.cleanup_on_close = r.required<bool>("cleanupOnClose");
    return p;
}

EditorPreferences load_editor_preferences(db::Pool& pool) {
    auto row = pool.query_optional(
        "SELECT enabled, editor_type, custom_command, auto_sync, cleanup_on_close "
        "FROM editor_preferences WHERE id = 1");
    // With no row yet, the struct's defaults apply: enabled, vscode, no custom command, no auto
    // sync, and cleanup on close.
    if (!row) return {};
    return {row->get<bool>("enabled"), row->get<std::string>("editor_type"),
            row->get<std::optional<std::string>>("custom_command"), row->get<bool>("auto_sync"),
            row->get<bool>("cleanup_on_close")};
}

void save_editor_preferences(db::Pool& pool, const EditorPreferences& p) {
    // INSERT OR REPLACE on the fixed id keeps the table at one row, and the first save creates it.
    pool.execute(
        "INSERT OR REPLACE INTO editor_preferences (id, enabled, editor_type, custom_command, auto_sync, "
        "cleanup_on_close) VALUES (1, ?, ?, ?, ?, ?)",
        p.enabled, p.editor_type, p.custom_command, p.auto_sync, p.cleanup_on_close);
}

}  // namespace k5
