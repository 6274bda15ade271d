/*
 * Keeps session-log settings as JSON and as rows of session_log_settings keyed by server id, where
 * the empty id holds the default. Decoding fills absent optional keys, then checks the folder, the
 * name template and the rotation count. Loading returns a row as stored, and the effective setting
 * falls back from a server's own row to the default row.
 */
#include "inventory/session_log_settings.hpp"

#include <filesystem>

namespace k5 {

Json to_json(const SessionLogSetting& s) {
    return {{"enabled", s.enabled},       {"folder", s.folder},      {"nameTemplate", s.name_template}, {"raw", s.raw},
            {"timestamps", s.timestamps}, {"maxBytes", s.max_bytes}, {"keepFiles", s.keep_files}};
}

SessionLogSetting JsonDecode<SessionLogSetting>::decode(const Json& v) {
    SessionLogSetting s;
    {
        // The reader lives only in this block, so it is gone before the checks below run.
        RecordReader r(v, "SessionLogSettings", 7);
        s.enabled = r.required<bool>("enabled");
        s.folder = r.required<std::string>("folder");
        // An absent nameTemplate or keepFiles keeps the struct's defaults, the template and 5. An
        // absent raw, timestamps or maxBytes reads as off or 0.
        s.name_template = r.optional<std::string>("nameTemplate").value_or(s.name_template);
        s.raw = r.optional<bool>("raw").value_or(false);
        s.timestamps = r.optional<bool>("timestamps").value_or(false);
        s.max_bytes = r.optional<std::uint64_t>("maxBytes").value_or(0);
        s.keep_files = r.optional<std::uint32_t>("keepFiles").value_or(s.keep_files);
    }
    // A disabled setting may keep a relative or empty folder. Only an enabled one must name an
    // absolute path.
    if (s.enabled && !std::filesystem::path(s.folder).is_absolute())
        throw DecodeError("the log folder must be an absolute path");
    // The template is checked even when logging is off: it must not be empty and must hold no "/".
    if (s.name_template.empty() || s.name_template.find('/') != std::string::npos)
        throw DecodeError("the file name template must be a name without \"/\"");
    // keep_files may be anything from 0 to 1000.
    if (s.keep_files > 1000) throw DecodeError("at most 1000 rotated files are kept");
    return s;
}

std::optional<SessionLogSetting> load_session_log_setting(db::Pool& pool, const std::string& server_id) {
    auto rows = pool.query("SELECT * FROM session_log_settings WHERE server_id = ?", server_id);
    if (rows.empty()) return std::nullopt;
    const db::Row& row = rows.front();
    // Only the first row is read, and it is taken as stored, without the checks that decode makes.
    return SessionLogSetting{row.get<bool>("enabled"),
                             row.get<std::string>("folder"),
                             row.get<std::string>("name_template"),
                             row.get<bool>("raw"),
                             row.get<bool>("timestamps"),
                             static_cast<std::uint64_t>(row.get<std::int64_t>("max_bytes")),
                             static_cast<std::uint32_t>(row.get<std::int64_t>("keep_files"))};
}

std::optional<SessionLogSetting> effective_session_log_setting(db::Pool& pool, const std::string& server_id) {
    // An empty id goes straight to the default row, so that row is not looked up twice.
    if (!server_id.empty())
        if (auto own = load_session_log_setting(pool, server_id)) return own;
    return load_session_log_setting(pool, "");
}

void save_session_log_setting(db::Pool& pool, const std::string& server_id, const std::optional<SessionLogSetting>& s) {
    if (!s) {
        // With the empty id this removes the default itself, which leaves servers without their
        // own row with no setting at all.
        pool.execute("DELETE FROM session_log_settings WHERE server_id = ?", server_id);
        return;
    }
    // Booleans and counts are written as 64-bit integers, which load_session_log_setting casts
    // back.
    pool.execute(
        "INSERT OR REPLACE INTO session_log_settings (server_id, enabled, folder, name_template, raw, timestamps, "
        "max_bytes, keep_files) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        server_id, std::int64_t{s->enabled}, s->folder, s->name_template, std::int64_t{s->raw},
        std::int64_t{s->timestamps}, static_cast<std::int64_t>(s->max_bytes), std::int64_t{s->keep_files});
}

}  // namespace k5
