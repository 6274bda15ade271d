#pragma once
#include <libssh/libssh.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

struct SshKeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using SshKey = std::unique_ptr<std::remove_pointer_t<ssh_key>, SshKeyFree>;

// Decodes private key text: OpenSSH format, RSA PKCS#1 or PKCS#8 PEM, none of them encrypted.
// No passphrase is ever asked for (nor read from a terminal): an encrypted key fails at once.
// Throws SshFailure with the reason.
SshKey decode_private_key(std::string_view text);

// A key file that needs a passphrase it was not given (`wrong` false), or was given one that does not open it.
class KeyPassphraseError : public SshFailure {
public:
    KeyPassphraseError(bool wrong, const std::string& what) : SshFailure(what), wrong_(wrong) {}
    bool wrong() const { return wrong_; }

private:
    bool wrong_;
};

// Reads and decodes a private key file (the same formats), opening an encrypted one with `passphrase`.
// Throws KeyPassphraseError as above, SshFailure when the file cannot be read or holds no usable key.
SshKey load_private_key_file(const std::filesystem::path& file, std::optional<std::string_view> passphrase);

}  // namespace k5
