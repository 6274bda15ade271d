#include "remote/ssh/private_key.hpp"

#include "core/secret.hpp"
#include "remote/ssh/libssh_init.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {
// Without a callback of our own, OpenSSL would prompt on the controlling terminal for a passphrase.
int refuse_passphrase(const char*, char*, size_t, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}
}  // namespace

SshKey decode_private_key(std::string_view text) {
    ensure_libssh_initialized();
    const SecretText terminated(text);  // libssh wants a C string
    bool asked = false;
    ssh_key key = nullptr;
    int rc = ssh_pki_import_privkey_base64(terminated.c_str(), nullptr, refuse_passphrase, &asked, &key);
    if (rc != SSH_OK || key == nullptr) {
        if (key) ssh_key_free(key);
        if (asked) throw SshFailure("the key is protected by a passphrase, which is not supported");
        throw SshFailure("not a private key in a supported format (OpenSSH, PKCS#1 or PKCS#8 PEM)");
    }
    return SshKey(key);
}

}  // namespace k5
