#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace k5 {

// What the user's OpenSSH known_hosts file (~/.ssh/known_hosts) says of a host key. Read only: the app
// records keys in its own file, never in this one.
enum class OpenSshVerdict {
    Unknown,  // no entry names the host (or the file is missing or unreadable)
    Trusted,  // an entry names the host with this key
    Changed,  // entries name the host, none with this key
    Revoked,  // the key is marked @revoked
};

// Plain and hashed ("|1|salt|hash") host fields, patterns and "[host]:port" for ports other than 22
// are understood; @cert-authority lines are skipped. Host names are matched as OpenSSH does, in lower case.
OpenSshVerdict check_openssh_known_hosts(const std::filesystem::path& file, const std::string& host, std::uint16_t port,
                                         const std::string& key_type, const std::string& key_base64);

}  // namespace k5
