#include "inventory/servers_backup_document.hpp"

namespace k5 {

Json to_json(const ServerBackup& s) {
    Json j = Json::object();
    j["id"] = s.id;
    j["name"] = s.name;
    j["host"] = s.host;
    j["port"] = s.port;
    j["username"] = s.username;
    j["authType"] = s.auth_type;
    j["protocol"] = s.protocol;
    j["usePassiveMode"] = s.use_passive_mode ? Json(*s.use_passive_mode) : Json(nullptr);
    if (s.encrypted_password) j["encryptedPassword"] = *s.encrypted_password;
    if (s.encrypted_private_key) j["encryptedPrivateKey"] = *s.encrypted_private_key;
    j["folderId"] = s.folder_id ? Json(*s.folder_id) : Json(nullptr);
    j["createdAt"] = s.created_at;
    j["updatedAt"] = s.updated_at;
    return j;
}

Json to_json(const BackupFile& b) {
    Json servers = Json::array();
    for (const auto& s : b.servers) servers.push_back(to_json(s));
    Json j = Json::object();
    j["version"] = b.version;
    j["appVersion"] = b.app_version;
    j["exportedAt"] = b.exported_at;
    j["serverCount"] = b.server_count;
    j["servers"] = std::move(servers);
    return j;
}

Json to_json(const ImportResult& r) {
    Json j = Json::object();
    j["success"] = r.success;
    j["importedCount"] = r.imported_count;
    j["failedCount"] = r.failed_count;
    j["errors"] = r.errors;
    return j;
}

ServerBackup JsonDecode<ServerBackup>::decode(const Json& v) {
    RecordReader r(v, "ServerBackup", 13);
    ServerBackup s;
    s.id = r.required<std::string>("id");
    s.name = r.required<std::string>("name");
    s.host = r.required<std::string>("host");
    s.port = r.required<std::uint16_t>("port");
    s.username = r.required<std::string>("username");
    s.auth_type = r.required<std::string>("authType");
    s.protocol = r.required<std::string>("protocol");
    s.use_passive_mode = r.optional<bool>("usePassiveMode");
    s.encrypted_password = r.optional<std::vector<std::uint8_t>>("encryptedPassword");
    s.encrypted_private_key = r.optional<std::vector<std::uint8_t>>("encryptedPrivateKey");
    s.folder_id = r.optional<std::string>("folderId");
    s.created_at = r.required<std::string>("createdAt");
    s.updated_at = r.required<std::string>("updatedAt");
    return s;
}

BackupFile JsonDecode<BackupFile>::decode(const Json& v) {
    RecordReader r(v, "BackupFile", 5);
    BackupFile b;
    b.version = r.required<std::string>("version");
    b.app_version = r.required<std::string>("appVersion");
    b.exported_at = r.required<std::string>("exportedAt");
    b.server_count = r.required<std::uint64_t>("serverCount");
    b.servers = r.required<std::vector<ServerBackup>>("servers");
    return b;
}

}  // namespace k5
