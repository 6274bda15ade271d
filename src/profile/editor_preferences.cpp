#include "profile/editor_preferences.hpp"

namespace k5 {

Json to_json(const EditorPreferences& p) {
    return Json{{"enabled", p.enabled},
                {"editorType", p.editor_type},
                {"customCommand", p.custom_command ? Json(*p.custom_command) : Json(nullptr)},
                {"autoSync", p.auto_sync},
                {"cleanupOnClose", p.cleanup_on_close}};
}

EditorPreferences load_editor_preferences(db::Pool& pool) {
    auto row = pool.query_optional(
        "SELECT enabled, editor_type, custom_command, auto_sync, cleanup_on_close "
        "FROM editor_preferences WHERE id = 1");
    if (!row) return {};
    return {row->get<bool>("enabled"), row->get<std::string>("editor_type"),
            row->get<std::optional<std::string>>("custom_command"), row->get<bool>("auto_sync"),
            row->get<bool>("cleanup_on_close")};
}

}  // namespace k5
