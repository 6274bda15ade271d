/*
 * Turns a servers backup, its entries and an import's result into JSON, and reads a backup and its
 * entries back. In each entry the password and private-key ciphertexts sit between the server's
 * leading and trailing fields, and the key passphrase comes after the trailing fields. The
 * decoders read the keys in that same order.
 */
#include "inventory/servers_backup_document.hpp"

namespace k5 {

Json to_json(const ServerBackup& s) {
    Json j = Json::object();
    s.server.write_leading(j);
    if (s.encrypted_password) j["encryptedPassword"] = *s.encrypted_password;
    if (s.encrypted_private_key) j["encryptedPrivateKey"] = *s.encrypted_private_key;
    s.server.write_trailing(j);
    if (s.encrypted_key_passphrase) j["encryptedKeyPassphrase"] = *s.encrypted_key_passphrase;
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
    // The reader is given a key count of 14 plus the login, mark and server-kind key counts. That
    // number has to follow the keys read here and by read_leading and read_trailing.
    RecordReader r(v, "ServerBackup", 14 + kLoginSettingKeys + kMarkKeys + kServerKindKeys);
    ServerBackup s;
    s.server.read_leading(r);
    s.encrypted_password = r.optional<std::vector<std::uint8_t>>("encryptedPassword");
    s.encrypted_private_key = r.optional<std::vector<std::uint8_t>>("encryptedPrivateKey");
    s.server.read_trailing(r);
    s.encrypted_key_passphrase = r.optional<std::vector<std::uint8_t>>("encryptedKeyPassphrase");
    return s;
}

BackupFile JsonDecode<BackupFile>::decode(const Json& v) {
    // Five keys, one for each field read below. Each is required, so a document missing any of
    // them does not decode.
    RecordReader r(v, "BackupFile", 5);
    BackupFile b;
    b.version = r.required<std::string>("version");
    b.app_version = r.required<std::string>("appVersion");
    b.exported_at = r.required<std::string>("exportedAt");
    // serverCount is kept as written and is never compared with the length of the servers list.
    b.server_count = r.required<std::uint64_t>("serverCount");
    b.servers = r.required<std::vector<ServerBackup>>("servers");
    return b;
}

}  // namespace k5
