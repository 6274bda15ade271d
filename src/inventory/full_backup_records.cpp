#include "inventory/full_backup_records.hpp"

namespace k5 {

namespace {
Json text_or_null(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

Json to_json(const UnencryptedServerExport& s) {
    Json j = Json::object();
    j["id"] = s.id;
    j["name"] = s.name;
    j["host"] = s.host;
    j["port"] = s.port;
    j["username"] = s.username;
    j["authType"] = s.auth_type;
    j["protocol"] = s.protocol;
    j["usePassiveMode"] = s.use_passive_mode ? Json(*s.use_passive_mode) : Json(nullptr);
    j["password"] = text_or_null(s.password);
    j["privateKey"] = text_or_null(s.private_key);
    j["folderId"] = text_or_null(s.folder_id);
    j["createdAt"] = s.created_at;
    j["updatedAt"] = s.updated_at;
    return j;
}

UnencryptedServerExport JsonDecode<UnencryptedServerExport>::decode(const Json& v) {
    RecordReader r(v, "UnencryptedServerExport", 13);
    UnencryptedServerExport s;
    s.id = r.required<std::string>("id");
    s.name = r.required<std::string>("name");
    s.host = r.required<std::string>("host");
    s.port = r.required<std::uint16_t>("port");
    s.username = r.required<std::string>("username");
    s.auth_type = r.required<std::string>("authType");
    s.protocol = r.required<std::string>("protocol");
    s.use_passive_mode = r.optional<bool>("usePassiveMode");
    s.password = r.optional<std::string>("password");
    s.private_key = r.optional<std::string>("privateKey");
    s.folder_id = r.optional<std::string>("folderId");
    s.created_at = r.required<std::string>("createdAt");
    s.updated_at = r.required<std::string>("updatedAt");
    return s;
}

AppSettingsExport JsonDecode<AppSettingsExport>::decode(const Json& v) {
    RecordReader r(v, "AppSettingsExport", 4);
    AppSettingsExport s;
    s.theme = r.required<Json>("theme");
    s.editor = r.required<Json>("editor");
    s.external_editor = r.required<Json>("externalEditor");
    s.folders = r.required<std::vector<Json>>("folders");
    return s;
}

}  // namespace k5
