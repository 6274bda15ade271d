/*
 * Maps the authentication and X11 enums to and from their text forms, reads and writes the SSH
 * login keys of a server record, and converts between decoded input, stored rows and the JSON a
 * Server is shown as. One table holds both spellings of each auth kind, so parse_auth_type, as_str
 * and diagnostic_name agree. settled_serial_line reshapes a serial-line input before it is stored.
 * ServerRow::into_server drops every ciphertext and keeps only whether a passphrase is remembered.
 * The decoders refuse unknown text with DecodeError, while the parse functions return none and
 * leave the choice to callers.
 */
#include "inventory/server.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"

namespace k5 {

namespace {
// One auth kind's two spellings: json is used in JSON and the auth_type column, diagnostic in log
// lines.
struct AuthName {
    AuthType type;
    const char* json;
    const char* diagnostic;
};
constexpr AuthName kAuthNames[] = {
    {AuthType::Password, "password", "Password"},
    {AuthType::PrivateKey, "privateKey", "PrivateKey"},
    {AuthType::Agent, "agent", "Agent"},
    {AuthType::KeyFile, "keyFile", "KeyFile"},
};
const AuthName& name_of(AuthType t) {
    for (const auto& n : kAuthNames)
        if (n.type == t) return n;
    // Fallback only: kAuthNames lists every AuthType, so a valid value is found in the loop.
    return kAuthNames[0];
}
constexpr std::pair<X11Mode, const char*> kX11Names[] = {
    {X11Mode::Off, "off"},
    {X11Mode::Untrusted, "untrusted"},
    {X11Mode::Trusted, "trusted"},
};
}  // namespace

const char* as_str(X11Mode x) {
    for (const auto& [value, name] : kX11Names)
        if (value == x) return name;
    // Fallback only: kX11Names lists every X11Mode.
    return "off";
}

std::optional<X11Mode> parse_x11_forwarding(std::string_view text) {
    for (const auto& [value, name] : kX11Names)
        if (text == name) return value;
    return std::nullopt;
}

const char* as_str(AuthType t) { return name_of(t).json; }

const char* diagnostic_name(AuthType t) { return name_of(t).diagnostic; }

std::optional<AuthType> parse_auth_type(std::string_view text) {
    for (const auto& n : kAuthNames)
        if (text == n.json) return n.type;
    return std::nullopt;
}

SshLoginSettings read_login_settings(RecordReader& r) {
    SshLoginSettings s;
    s.key_path = r.optional<std::string>("keyPath");
    s.agent_forwarding = r.optional<bool>("agentForwarding").value_or(false);
    // An absent interval becomes 30 seconds, the struct's default. A present x11Forwarding goes
    // through JsonDecode<X11Mode>, so unknown text throws instead of defaulting to Off.
    s.keep_alive_interval = r.optional<std::uint32_t>("keepAliveInterval").value_or(30);
    s.jump_server_id = r.optional<std::string>("jumpServerId");
    s.x11_forwarding = r.optional<X11Mode>("x11Forwarding").value_or(X11Mode::Off);
    // An empty keyPath or jumpServerId is stored as none, so "" and a missing key mean the same
    // thing.
    if (s.key_path && s.key_path->empty()) s.key_path.reset();
    if (s.jump_server_id && s.jump_server_id->empty()) s.jump_server_id.reset();
    return s;
}

void write_login_settings(Json& j, const SshLoginSettings& s) {
    j["keyPath"] = or_null(s.key_path);
    j["agentForwarding"] = s.agent_forwarding;
    j["keepAliveInterval"] = s.keep_alive_interval;
    j["jumpServerId"] = or_null(s.jump_server_id);
    j["x11Forwarding"] = as_str(s.x11_forwarding);
}

void check_login_settings(const SshLoginSettings& s) {
    // Only the upper bound needs a check: the field is unsigned, so 0 (no keep-alives) is the
    // floor.
    if (s.keep_alive_interval > kMaxKeepAliveInterval)
        throw AppError::invalid_input("Keep-alive interval must be between 0 and 86400 seconds");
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
    write_login_settings(j, s.login);
    j["keyPassphraseRemembered"] = s.key_passphrase_remembered;
    write_marks(j, s.marks);
    // A server without serial settings shows "serial": null rather than leaving the key out.
    j["serial"] = s.serial ? to_json(*s.serial) : Json(nullptr);
    return j;
}

std::optional<ServerInput> settled_serial_line(const ServerInput& input) {
    // The protocol alone decides: protocol "serial" must carry serial settings, and no other
    // protocol may.
    const bool serial_line = input.protocol == kSerialProtocol;
    if (serial_line && !input.serial) throw AppError::invalid_input("A serial line needs its device and line settings");
    if (!serial_line && input.serial) throw AppError::invalid_input("Only a serial line has line settings");
    if (!serial_line) return std::nullopt;
    // Credentials are refused rather than silently dropped, so the caller learns they would not be
    // stored.
    if (input.password || input.private_key || input.key_passphrase)
        throw AppError::invalid_input("A serial line has no login: it takes no password or key");
    // A fresh ServerInput keeps the defaults for port (0), username (empty), auth type (Password),
    // passive mode and login settings, so whatever was given for them is discarded. The host
    // becomes the device path, for example "/dev/ttyUSB0".
    ServerInput out;
    out.name = input.name;
    out.host = input.serial->device;
    out.protocol = input.protocol;
    out.folder_id = input.folder_id;
    out.marks = input.marks;
    out.serial = input.serial;
    return out;
}

Server ServerRow::into_server() const {
    Server s;
    s.id = id;
    s.name = name;
    s.host = host;
    // port_u16 keeps only the low 16 bits of the stored integer.
    s.port = port_u16();
    s.username = username;
    // An unrecognised auth_type text in the row reads as Password instead of failing the listing.
    s.auth_type = parse_auth_type(auth_type).value_or(AuthType::Password);
    s.protocol = protocol;
    s.use_passive_mode = passive_mode();
    s.folder_id = folder_id;
    s.created_at = created_at;
    s.updated_at = updated_at;
    s.login = login;
    // Only the fact that a passphrase is stored leaves the row; the ciphertext itself never
    // reaches Server.
    s.key_passphrase_remembered = encrypted_key_passphrase.has_value();
    s.marks = marks;
    s.serial = serial;
    return s;
}

AuthType JsonDecode<AuthType>::decode(const Json& v) {
    if (!v.is_string()) throw_invalid_type(v, "a string");
    auto text = v.get<std::string>();
    if (auto t = parse_auth_type(text)) return *t;
    throw DecodeError("unknown variant `" + echoed(text) +
                      "`, expected one of `password`, `privateKey`, `agent`, `keyFile`");
}

X11Mode JsonDecode<X11Mode>::decode(const Json& v) {
    if (!v.is_string()) throw_invalid_type(v, "a string");
    auto text = v.get<std::string>();
    if (auto x = parse_x11_forwarding(text)) return *x;
    throw DecodeError("unknown variant `" + echoed(text) + "`, expected one of `off`, `untrusted`, `trusted`");
}

ServerInput JsonDecode<ServerInput>::decode(const Json& v) {
    // The total counts every key this decoder reads: the ten read directly, those read by
    // read_login_settings and read_marks, and the one "serial" key.
    RecordReader r(v, "ServerInput", 10 + kLoginSettingKeys + kMarkKeys + kServerKindKeys);
    ServerInput in;
    in.name = r.required<std::string>("name");
    in.host = r.required<std::string>("host");
    in.port = r.required<std::uint16_t>("port");
    in.username = r.required<std::string>("username");
    in.auth_type = r.required<AuthType>("authType");
    in.protocol = r.required<std::string>("protocol");
    in.use_passive_mode = r.optional<bool>("usePassiveMode");
    // Password and privateKey are optional; their absence lets update_server keep the stored
    // ciphertexts.
    in.password = r.optional<SecretText>("password");
    in.private_key = r.optional<SecretText>("privateKey");
    in.folder_id = r.optional<std::string>("folderId");
    in.login = read_login_settings(r);
    in.marks = read_marks(r);
    // The nested decode applies the SerialSettings checks. Whether serial settings suit the
    // protocol is decided later, by settled_serial_line.
    in.serial = r.optional<SerialSettings>("serial");
    return in;
}

}  // namespace k5
