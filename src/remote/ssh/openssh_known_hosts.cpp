/*
 * Reads OpenSSH known_hosts text. known_hosts_name builds the lookup name, and each line is split
 * into an optional marker, the host field, the key type and the key blob. A line is kept when its
 * host field names that name, either by HMAC of a hashed field or by comma-separated glob
 * patterns. known_host_keys reads a file whole and passes the text to known_host_keys_in.
 */
#include "remote/ssh/openssh_known_hosts.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <sstream>

#include "core/glob_match.hpp"
#include "profile/base64.hpp"

namespace k5 {

namespace {

// Lowers ASCII letters only, whatever the locale; every other byte passes through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "|1|<salt>|<hash>": the hash is HMAC-SHA1 of the name under the salt.
bool hashed_field_names(std::string_view field, std::string_view name) {
    // The caller has already matched the "|1|" prefix that is removed here.
    field.remove_prefix(3);
    auto bar = field.find('|');
    if (bar == std::string_view::npos) return false;
    auto salt = base64_decode_canonical(field.substr(0, bar));
    auto hash = base64_decode_canonical(field.substr(bar + 1));
    // Both parts must be canonical base64, and the hash must be 20 bytes, the size of a SHA-1
    // digest.
    if (!salt || !hash || hash->size() != 20) return false;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int mac_len = 0;
    if (!HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()),
              reinterpret_cast<const unsigned char*>(name.data()), name.size(), mac, &mac_len))
        return false;
    return mac_len == hash->size() && std::equal(hash->begin(), hash->end(), mac);
}

// The next field of a line, separated by spaces or tabs; empty at the end.
std::string_view next_field(std::string_view& line) {
    auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    auto end = line.find_first_of(" \t");
    std::string_view field = line.substr(0, end);
    // The rest of the line starts at the separator after this field, which the next call skips: "
    // a b" gives "a" and leaves " b".
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

}  // namespace

std::string known_hosts_name(const std::string& host, std::uint16_t port) {
    return port == 22 ? lower(host) : "[" + lower(host) + "]:" + std::to_string(port);
}

bool host_field_names(std::string_view field, std::string_view name) {
    // rfind at position 0 is a prefix test.
    if (field.rfind("|1|", 0) == 0) return hashed_field_names(field, name);
    bool named = false;
    while (true) {
        auto comma = field.find(',');
        std::string_view pattern = field.substr(0, comma);
        bool negated = !pattern.empty() && pattern[0] == '!';
        if (negated) pattern.remove_prefix(1);
        // An empty pattern, as in "a,,b", is skipped. The pattern is lowered, and the name from
        // known_hosts_name is already lower case.
        if (!pattern.empty() && glob_match(lower(pattern), name)) {  // patterns compare in lower case
            // A matching negated pattern rejects the line even after an earlier match: for the
            // field "h*,!h2" and the name "h2", "h*" matches and then "!h2" returns false.
            if (negated) return false;
            named = true;
        }
        if (comma == std::string_view::npos) return named;
        field.remove_prefix(comma + 1);
    }
}

std::vector<KnownHostKey> known_host_keys_in(std::string_view text, const std::string& name) {
    std::vector<KnownHostKey> keys;
    while (!text.empty()) {
        auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // A trailing '\r' is dropped so that files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::string_view hosts = next_field(line);
        // Blank lines and comment lines are skipped.
        if (hosts.empty() || hosts[0] == '#') continue;
        KnownHostKey key;
        // An unknown marker skips the line; after a known marker, the host field is the next
        // field.
        if (hosts[0] == '@') {
            if (hosts == "@revoked")
                key.marker = KnownHostKey::Marker::Revoked;
            else if (hosts == "@cert-authority")
                key.marker = KnownHostKey::Marker::CertAuthority;
            else
                continue;
            hosts = next_field(line);
        }
        std::string_view type = next_field(line);
        std::string_view blob = next_field(line);
        // The old SSH1 form ("bits exponent modulus") has a number where the type belongs.
        if (type.empty() || blob.empty() || (type[0] >= '0' && type[0] <= '9')) continue;
        // The host test, which may cost an HMAC, runs only on lines that passed the format checks.
        if (!host_field_names(hosts, name)) continue;
        key.type = type;
        key.base64 = blob;
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<KnownHostKey> known_host_keys(const std::filesystem::path& file, const std::string& host,
                                          std::uint16_t port) {
    // An empty path, an empty host or a file that cannot be opened gives no keys rather than an
    // error.
    if (file.empty() || host.empty()) return {};
    std::ifstream in(file);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return known_host_keys_in(text.view(), known_hosts_name(host, port));
}

}  // namespace k5
