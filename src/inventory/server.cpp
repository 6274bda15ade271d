#include "inventory/server.hpp"

#include "core/echoed.hpp"

namespace k5 {

const char* as_str(AuthType t) { return t == AuthType::Password ? "password" : "privateKey"; }

const char* diagnostic_name(AuthType t) { return t == AuthType::Password ? "Password" : "PrivateKey"; }

std::optional<AuthType> parse_auth_type(std::string_view text) {
    if (text == "password") return AuthType::Password;
    if (text == "privateKey") return AuthType::PrivateKey;
    return std::nullopt;
}

Json to_json(const Server& s) {
    Json j = Json::object();
    j["id"] = s.id;
    j["name"] = s.name;
    j["host"] = s.host;
    j["port"] = s.port;
    j["username"] = s.username;
    j["authType"] = as_str(s.auth_type);
    j["protocol"] = s.protocol;
    j["usePassiveMode"] = or_null(s.use_passive_mode);
    j["folderId"] = or_null(s.folder_id);
    j["createdAt"] = s.created_at;
    j["updatedAt"] = s.updated_at;
    return j;
}

Server ServerRow::into_server() const {
    Server s;
    s.id = id;
    s.name = name;
    s.host = host;
    s.port = port_u16();
    s.username = username;
    s.auth_type = parse_auth_type(auth_type).value_or(AuthType::Password);
    s.protocol = protocol;
    s.use_passive_mode = passive_mode();
    s.folder_id = folder_id;
    s.created_at = created_at;
    s.updated_at = updated_at;
    return s;
}

AuthType JsonDecode<AuthType>::decode(const Json& v) {
    if (!v.is_string()) throw_invalid_type(v, "a string");
    auto text = v.get<std::string>();
    if (auto t = parse_auth_type(text)) return *t;
    throw DecodeError("unknown variant `" + echoed(text) + "`, expected `password` or `privateKey`");
}

ServerInput JsonDecode<ServerInput>::decode(const Json& v) {
    RecordReader r(v, "ServerInput", 10);
    ServerInput in;
    in.name = r.required<std::string>("name");
    in.host = r.required<std::string>("host");
    in.port = r.required<std::uint16_t>("port");
    in.username = r.required<std::string>("username");
    in.auth_type = r.required<AuthType>("authType");
    in.protocol = r.required<std::string>("protocol");
    in.use_passive_mode = r.optional<bool>("usePassiveMode");
    in.password = r.optional<SecretText>("password");
    in.private_key = r.optional<SecretText>("privateKey");
    in.folder_id = r.optional<std::string>("folderId");
    return in;
}

}  // namespace k5
