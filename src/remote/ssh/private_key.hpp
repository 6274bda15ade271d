#pragma once
#include <libssh/libssh.h>

#include <memory>
#include <string_view>
#include <type_traits>

namespace k5 {

struct SshKeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SshKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, SshKeyFree>;

// Decodes private key text: OpenSSH format, RSA PKCS#1 or PKCS#8 PEM, none of them encrypted.
// No passphrase is ever asked for (nor read from a terminal): an encrypted key fails at once.
// Throws SshFailure with the reason.
SshKey decode_private_key(std::string_view text);

}  // namespace k5
