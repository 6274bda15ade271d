#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace k5 {

// One line of a known_hosts file (OpenSSH's format, which our own record uses too) that names a host.
struct KnownHostKey {
    enum class Marker { None, Revoked, CertAuthority };
    Marker marker = Marker::None;
    std::string type;    // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
    std::string base64;  // the public key blob
};

// The name a host has in known_hosts: "host" for port 22, "[host]:port" otherwise, in lower case.
std::string known_hosts_name(const std::string& host, std::uint16_t port);

// True when a host field names `name` (see known_hosts_name) as OpenSSH matches it: a hashed field
// ("|1|salt|hash") by HMAC-SHA1, else a comma list of patterns with "*" and "?" in which a matching
// negated pattern ("!pattern") means the line never names the host.
bool host_field_names(std::string_view field, std::string_view name);

// Every line of `file` that names host:port, in file order; none when the file is missing or unreadable.
// Lines that cannot be read (another format, a marker we do not know) are skipped.
std::vector<KnownHostKey> known_host_keys(const std::filesystem::path& file, const std::string& host,
                                          std::uint16_t port);

// known_host_keys() of text already read.
std::vector<KnownHostKey> known_host_keys_in(std::string_view text, const std::string& name);

}  // namespace k5
