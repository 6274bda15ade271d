#include "remote/ssh/openssh_known_hosts.hpp"

#include <libssh/libssh.h>

#include <fstream>
#include <memory>

#include "remote/ssh/known_hosts.hpp"
#include "remote/ssh/libssh_init.hpp"

namespace k5 {

namespace {

struct EntryFree {
    void operator()(ssh_knownhosts_entry* e) const { ssh_knownhosts_entry_free(e); }
};

// True when the entry's key is `type` with blob `base64`.
bool same_key(ssh_knownhosts_entry& entry, const std::string& type, const std::string& base64) {
    const char* entry_type = ssh_key_type_to_char(ssh_key_type(entry.publickey));
    char* blob = nullptr;
    if (!entry_type || ssh_pki_export_pubkey_base64(entry.publickey, &blob) != SSH_OK || !blob) return false;
    bool same = type == entry_type && base64 == blob;
    ssh_string_free_char(blob);
    return same;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

OpenSshVerdict check_openssh_known_hosts(const std::filesystem::path& file, const std::string& host, std::uint16_t port,
                                         const std::string& key_type, const std::string& key_base64) {
    if (file.empty() || host.empty()) return OpenSshVerdict::Unknown;
    std::ifstream in(file);
    if (!in) return OpenSshVerdict::Unknown;
    ensure_libssh_initialized();
    const std::string name = KnownHosts::entry_name(lower(host), port);

    bool named = false, trusted = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        bool revoked = false;
        if (line[start] == '@') {
            // Markers: @revoked applies to the rest of the line; @cert-authority keys sign host keys,
            // which we do not check, so such a line says nothing about this key.
            std::size_t end = line.find_first_of(" \t", start);
            if (end == std::string::npos || line.compare(start, end - start, "@revoked") != 0) continue;
            revoked = true;
            start = line.find_first_not_of(" \t", end);
            if (start == std::string::npos) continue;
        }
        ssh_knownhosts_entry* raw = nullptr;
        int rc = ssh_known_hosts_parse_line(name.c_str(), line.c_str() + start, &raw);
        std::unique_ptr<ssh_knownhosts_entry, EntryFree> entry(raw);
        if (rc != SSH_OK || !entry || !entry->publickey) continue;  // another host, or a line libssh cannot read
        bool same = same_key(*entry, key_type, key_base64);
        if (revoked) {
            if (same) return OpenSshVerdict::Revoked;
            continue;
        }
        trusted = trusted || same;  // read on: a later @revoked line still wins
        named = true;
    }
    if (trusted) return OpenSshVerdict::Trusted;
    return named ? OpenSshVerdict::Changed : OpenSshVerdict::Unknown;
}

}  // namespace k5
