#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/secret.hpp"

namespace k5 {

struct SSHKeyGenOptions {
    std::string key_type;                   // handed to ssh-keygen as given; DSA is refused
    std::optional<std::uint32_t> key_size;  // used only for "rsa"
    std::optional<std::string> comment;
    std::optional<SecretText> passphrase;
};

struct SSHKeyPair {
    SecretText private_key;  // the private key file as ssh-keygen wrote it
    std::string public_key;
    std::string fingerprint;  // "Unknown" when ssh-keygen could not print one
    std::string key_type;
    std::optional<std::uint32_t> key_size;
    std::optional<std::string> comment;
};

// Generates a key pair with the system's ssh-keygen. The passphrase never appears on a command line:
// ssh-keygen reads it from its standard input. Throws PlainError with the user-facing text.
SSHKeyPair generate_ssh_key(const SSHKeyGenOptions& options);

}  // namespace k5
