/*
 * Decodes SSH private keys through libssh without ever letting a passphrase prompt reach a
 * terminal. import_key wraps libssh's base64 import with a callback that refuses any passphrase
 * request but records that one was made. Each caller first tries with no passphrase, and that flag
 * tells an unsupported format apart from an encrypted key. load_private_key_file reads the file
 * with a size cap, then retries with the given passphrase.
 */
#include "remote/ssh/private_key.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "core/os_error.hpp"
#include "core/secret.hpp"
#include "core/unique_fd.hpp"
#include "remote/ssh/libssh_init.hpp"

namespace k5 {

namespace {
// Without a callback of our own, OpenSSL would prompt on the controlling terminal for a passphrase.
int refuse_passphrase(const char*, char*, size_t, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    // A negative result refuses the passphrase, so the import fails instead of prompting.
    return -1;
}

constexpr std::size_t kKeyFileLimit = 1u << 20;  // far above any private key

const char* const kUnsupported = "not a private key in a supported format (OpenSSH, PKCS#1 or PKCS#8 PEM)";

// Decodes `text`, with `passphrase` when given; `asked` tells whether the key wanted one.
ssh_key import_key(const char* text, const char* passphrase, bool& asked) {
    ensure_libssh_initialized();
    asked = false;
    ssh_key key = nullptr;
    int rc = ssh_pki_import_privkey_base64(text, passphrase, refuse_passphrase, &asked, &key);
    // Success needs both SSH_OK and a key; a key left behind by a failed import is freed.
    if (rc == SSH_OK && key) return key;
    if (key) ssh_key_free(key);
    return nullptr;
}

SecretText read_key_file(const std::filesystem::path& file) {
    // O_NONBLOCK keeps an open of a FIFO from hanging, and O_NOCTTY keeps a terminal device from
    // becoming the controlling terminal.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) throw SshFailure("cannot read the key file " + file.string() + ": " + os_error_text(errno));
    SecretText text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SshFailure("cannot read the key file " + file.string() + ": " + os_error_text(errno));
        if (n == 0) break;
        text.append(std::string_view(buf, static_cast<std::size_t>(n)));
        // The check runs after the append, so up to 8191 bytes past the limit are read before the
        // throw.
        if (text.view().size() > kKeyFileLimit)
            throw SshFailure("the key file " + file.string() + " is larger than 1 MiB");
    }
    // Wipes the stack copy of the key bytes once they are in SecretText.
    std::fill(std::begin(buf), std::end(buf), '\0');
    return text;
}

}  // namespace

SshKey decode_private_key(std::string_view text) {
    // The copy adds the terminating NUL and is itself secret storage.
    const SecretText terminated(text);  // libssh wants a C string
    bool asked = false;
    if (ssh_key key = import_key(terminated.c_str(), nullptr, asked)) return SshKey(key);
    if (asked) throw SshFailure("the key is protected by a passphrase, which is not supported");
    throw SshFailure(kUnsupported);
}

SshKey load_private_key_file(const std::filesystem::path& file, std::optional<std::string_view> passphrase) {
    SecretText text = read_key_file(file);
    bool asked = false;
    if (ssh_key key = import_key(text.c_str(), nullptr, asked)) return SshKey(key);
    // If no passphrase was asked for, the format was not recognised, and a passphrase would not
    // help.
    if (!asked) throw SshFailure("the key file " + file.string() + " is " + kUnsupported);
    if (!passphrase) throw KeyPassphraseError(false, "the key file " + file.string() + " needs its passphrase");
    const SecretText given(*passphrase);
    if (ssh_key key = import_key(text.c_str(), given.c_str(), asked)) return SshKey(key);
    throw KeyPassphraseError(true, "the passphrase does not open the key file " + file.string());
}

}  // namespace k5
