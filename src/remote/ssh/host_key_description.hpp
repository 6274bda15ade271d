#pragma once
#include <string>

namespace k5 {

// A host key as the user is shown it.
struct SshHostKey {
    std::string type;         // "ssh-ed25519", "ssh-rsa", ...
    std::string base64;       // the public key blob
    std::string fingerprint;  // "SHA256:..." (unpadded Base64 of the blob's SHA-256), as OpenSSH prints it
    std::string randomart;    // OpenSSH's visual host key of that fingerprint, lines separated by "\n"
};

// Describes a key given as its type and Base64 blob; a blob that is not Base64 gets an empty fingerprint
// and picture.
SshHostKey describe_host_key(const std::string& type, const std::string& base64);

}  // namespace k5
