#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/json_decode.hpp"
#include "inventory/marks.hpp"
#include "inventory/serial_settings.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// Password and PrivateKey (a key stored in the profile) as always; Agent: the keys of the user's SSH agent;
// KeyFile: a private key file read at connect time.
enum class AuthType { Password, PrivateKey, Agent, KeyFile };

// "password" / "privateKey" / "agent" / "keyFile": the form in JSON and in the auth_type column.
const char* as_str(AuthType t);
// "Password" / "PrivateKey" / "Agent" / "KeyFile": the form in diagnostic lines.
const char* diagnostic_name(AuthType t);
// Exact, case-sensitive; any other text gives none and the caller decides.
std::optional<AuthType> parse_auth_type(std::string_view text);

// Whether the server's X11 clients may show windows here, and how much they may do there.
enum class X11Mode { Off, Untrusted, Trusted };
// "off" / "untrusted" / "trusted": the form in JSON and in the x11_forwarding column.
const char* as_str(X11Mode x);
std::optional<X11Mode> parse_x11_forwarding(std::string_view text);

// How an SSH server is logged into and reached, beyond host, user and credentials.
struct SshLoginSettings {
    std::optional<std::string> key_path;  // KeyFile: the private key file
    bool agent_forwarding = false;
    X11Mode x11_forwarding = X11Mode::Off;
    std::uint32_t keep_alive_interval = 30;     // seconds; 0: no keep-alives
    std::optional<std::string> jump_server_id;  // reached through this saved server
};

constexpr std::uint32_t kMaxKeepAliveInterval = 86400;

// A saved server as the page and connection code see it; never carries a credential.
struct Server {
    std::string id;
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    AuthType auth_type = AuthType::Password;
    std::string protocol;
    std::optional<bool> use_passive_mode;
    std::optional<std::string> folder_id;
    std::string created_at;
    std::string updated_at;
    SshLoginSettings login;
    bool key_passphrase_remembered = false;
    Marks marks;
    std::optional<SerialSettings> serial;  // a serial line's: its device is also its host
};
Json to_json(const Server& s);

// What create_server and update_server are given; the import paths build it too.
struct ServerInput {
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    AuthType auth_type = AuthType::Password;
    std::string protocol;
    std::optional<bool> use_passive_mode;
    std::optional<SecretText> password;
    std::optional<SecretText> private_key;
    std::optional<std::string> folder_id;
    SshLoginSettings login;                    // absent keys: the defaults
    std::optional<SecretText> key_passphrase;  // restored from a backup only; never read from the page
    Marks marks;
    std::optional<SerialSettings> serial;  // the key "serial": a serial line's settings, and only a serial line's
};

// The protocol of a server that is a serial line on this machine.
constexpr std::string_view kSerialProtocol = "serial";
// The keys a server record has for its kind: "serial".
constexpr std::size_t kServerKindKeys = 1;

// Refuses (Invalid input) a serial line without its settings, settings on another kind of server, and a
// serial line given a password or key. For a serial line, answers what is stored: its device as its host, and
// no port, user or login settings, as nothing reaches it over a network; none for other servers (stored as
// given).
std::optional<ServerInput> settled_serial_line(const ServerInput& input);

// The decrypted credentials of one server, handed to connection code only.
struct ServerCredentials {
    std::optional<SecretText> password;
    std::optional<SecretText> private_key;
    std::optional<SecretText> key_passphrase;  // remembered for the key file
};

// One row of `servers` as stored, ciphertexts included.
struct ServerRow {
    std::string id;
    std::string name;
    std::string host;
    std::int64_t port = 0;
    std::string username;
    std::string auth_type;
    std::string protocol;
    std::optional<std::int64_t> use_passive_mode;
    std::optional<db::Blob> encrypted_password;  // sealed bytes as stored
    std::optional<db::Blob> encrypted_private_key;
    std::optional<std::string> folder_id;
    std::string created_at;
    std::string updated_at;
    std::optional<db::Blob> encrypted_key_passphrase;
    SshLoginSettings login;
    Marks marks;
    std::optional<SerialSettings> serial;

    std::uint16_t port_u16() const { return static_cast<std::uint16_t>(port & 0xFFFF); }
    std::optional<bool> passive_mode() const {
        if (!use_passive_mode) return std::nullopt;
        return *use_passive_mode != 0;
    }
    Server into_server() const;
};

template <>
struct JsonDecode<AuthType> {
    static AuthType decode(const Json& v);
};

template <>
struct JsonDecode<X11Mode> {
    static X11Mode decode(const Json& v);
};

// The number of keys read_login_settings reads.
constexpr std::size_t kLoginSettingKeys = 5;
// Reads the login settings' keys of a record ("keyPath", "agentForwarding", "keepAliveInterval",
// "jumpServerId", "x11Forwarding"), each optional; writes them back.
SshLoginSettings read_login_settings(RecordReader& r);
void write_login_settings(Json& j, const SshLoginSettings& s);
// Refuses what the database would (an interval above a day) with an Invalid input error.
void check_login_settings(const SshLoginSettings& s);

template <>
struct JsonDecode<ServerInput> {
    static ServerInput decode(const Json& v);
};

}  // namespace k5
