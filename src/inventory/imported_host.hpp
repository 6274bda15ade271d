#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.hpp"

namespace k5 {

// One SSH session read from another tool's file, before it is saved.
struct ImportedHost {
    std::string name;
    std::string host;
    std::uint16_t port = 22;
    std::string user;                     // empty when the file names none
    std::vector<std::string> folder;      // folder names from the top down; empty: the tool's own folder
    std::optional<std::string> key_file;  // a private key file the session logs in with
    std::optional<SecretText> password;   // only where the file keeps it readable
    bool agent_forwarding = false;
    bool x11_forwarding = false;  // saved as untrusted: no tool's file says what an X client may do
};

// What one file holds: its sessions in the file's order, and what was left out and why.
struct ImportedHosts {
    std::vector<ImportedHost> hosts;
    std::vector<std::string> warnings;
};

// A port as the tools write it; none when it is not a number from 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// Folder names from a path split at any of `separators`; empty parts are dropped.
std::vector<std::string> split_folder_path(std::string_view path, std::string_view separators);

// Without the spaces, tabs and carriage return around it.
std::string_view trimmed(std::string_view s);
// The lines of `text`, each trimmed.
std::vector<std::string_view> trimmed_lines(std::string_view text);

// Text in UTF-8: a UTF-16 file (Windows exports, with their byte order mark) is converted, a UTF-8 mark dropped,
// and text that is not UTF-8 is read as Windows-1252, the code page Windows tools write their files in.
std::string text_as_utf8(std::string_view bytes);
// `bytes` as they are when they are UTF-8, else read as Windows-1252.
std::string utf8_or_windows_1252(std::string_view bytes);

// Adds `host` when it names a host, else a warning naming it; shared so every format checks the same way.
// A bracketed IPv6 address ("[fd00::1]") is kept without its brackets, as it is connected to.
bool keep_host(ImportedHosts& out, ImportedHost host);

// The warning for a session that reaches its host through something an imported server does not keep (a
// proxy, a local command, a firewall): `how` says what, as "through the SOCKS 5 proxy gw:1080".
void leave_out_proxied(ImportedHosts& out, const std::string& name, const std::string& how, const char* kept_or_run);

}  // namespace k5
