/*
 * Converts a stored server row into its backup record and writes or reads that record's JSON keys
 * in two halves, so a caller can place the credential keys between them. `from` copies the row's
 * fields, and takes the port and the passive mode through the row's own accessors. `write_leading`
 * and `read_leading` handle the keys up to usePassiveMode. `write_trailing` and `read_trailing`
 * handle the keys from folderId on, and a caller calls each pair in that order around its own
 * keys.
 */
#include "inventory/exported_server.hpp"

namespace k5 {

// Brace initialisation follows the struct's member order, so this list must stay in step with the
// field declarations.
ExportedServer ExportedServer::from(const ServerRow& row) {
    return {row.id,         row.name,     row.host,           row.port_u16(), row.username,
            row.auth_type,  row.protocol, row.passive_mode(), row.folder_id,  row.created_at,
            row.updated_at, row.login,    row.marks,          row.serial};
}

void ExportedServer::write_leading(Json& j) const {
    j["id"] = id;
    j["name"] = name;
    j["host"] = host;
    j["port"] = port;
    j["username"] = username;
    j["authType"] = auth_type;
    j["protocol"] = protocol;
    j["usePassiveMode"] = or_null(use_passive_mode);
}

void ExportedServer::write_trailing(Json& j) const {
    j["folderId"] = or_null(folder_id);
    j["createdAt"] = created_at;
    j["updatedAt"] = updated_at;
    // Only what differs from the defaults, so a backup of servers without these settings reads as before.
    const SshLoginSettings defaults;
    // keyPath and jumpServerId are written whenever they are set, with no comparison to the
    // defaults.
    if (login.key_path) j["keyPath"] = *login.key_path;
    if (login.agent_forwarding != defaults.agent_forwarding) j["agentForwarding"] = login.agent_forwarding;
    if (login.keep_alive_interval != defaults.keep_alive_interval) j["keepAliveInterval"] = login.keep_alive_interval;
    if (login.jump_server_id) j["jumpServerId"] = *login.jump_server_id;
    if (login.x11_forwarding != defaults.x11_forwarding) j["x11Forwarding"] = as_str(login.x11_forwarding);
    write_set_marks(j, marks);
    // serial is the last key written here and appears only for a server that carries serial
    // settings.
    if (serial) j["serial"] = to_json(*serial);
}

void ExportedServer::read_leading(RecordReader& r) {
    id = r.required<std::string>("id");
    name = r.required<std::string>("name");
    host = r.required<std::string>("host");
    port = r.required<std::uint16_t>("port");
    username = r.required<std::string>("username");
    auth_type = r.required<std::string>("authType");
    protocol = r.required<std::string>("protocol");
    // A missing usePassiveMode reads as empty instead of failing, while every other key above is
    // required.
    use_passive_mode = r.optional<bool>("usePassiveMode");
}

void ExportedServer::read_trailing(RecordReader& r) {
    folder_id = r.optional<std::string>("folderId");
    created_at = r.required<std::string>("createdAt");
    updated_at = r.required<std::string>("updatedAt");
    // Login settings and marks come through shared helpers, in the same order `write_trailing`
    // writes them.
    login = read_login_settings(r);
    marks = read_marks(r);
    serial = r.optional<SerialSettings>("serial");
}

}  // namespace k5
