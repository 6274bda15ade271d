#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "remote/ssh/connection.hpp"
#include "remote/ssh/trusted_host_keys.hpp"

namespace k5 {

// Where host keys are known: the app's own record, written when the user trusts a key, and the user's
// OpenSSH known_hosts (~/.ssh/known_hosts), only read.
struct HostKeyFiles {
    std::filesystem::path store;
    std::filesystem::path openssh;  // empty: none
    // Told of each key the user trusted once it is in the store (the profile keeps it); may be empty.
    std::function<void(const TrustedHostKey&)> trusted;
};

// What the user is asked before a key that neither file holds is trusted.
struct HostKeyQuestion {
    std::string server_id;
    std::string server_name;
    std::string host;
    std::uint16_t port = 22;
    bool jump_host = false;  // a hop on the way to another server
    SshHostKey key;
    std::vector<std::string> known_key_types;  // other types the files hold for this host
};

// Answers true when the user trusts the key; may wait for the user.
using HostKeyAsker = std::function<bool(const HostKeyQuestion&)>;

// The host key algorithms to offer host:port, as OpenSSH orders them: those of the key types the files
// hold for it first, then the rest, each group in libssh's own order. Empty when the files hold none.
std::string preferred_host_key_algorithms(const HostKeyFiles& files, const std::string& host, std::uint16_t port);

// Checks the server's key against both files, as OpenSSH does: trusted when either holds it, refused when
// it is @revoked or a file holds another key of its type (the text names both fingerprints and the file).
// Otherwise -- no entry, entries of other key types only, or only @cert-authority lines -- `ask` decides;
// a trusted key is recorded in the store, a declined one refused and not remembered.
HostKeyVerifier host_key_verifier(HostKeyFiles files, HostKeyQuestion about, HostKeyAsker ask);

}  // namespace k5
