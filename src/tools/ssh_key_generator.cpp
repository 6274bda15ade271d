#include "tools/ssh_key_generator.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/app_error.hpp"
#include "core/ids.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "tools/child_process.hpp"

namespace k5 {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTempPrefix = "connectk5_temp_key_";
// What ssh-keygen's passphrase reader takes from one line (its buffer is 1024 bytes).
constexpr std::size_t kMaxPassphraseBytes = 1023;
// ssh-keygen writes these prompts to standard error when it reads the passphrase from standard input.
constexpr const char* kPrompts[] = {"Enter passphrase (empty for no passphrase): ", "Enter same passphrase again: "};

// A private folder (0700) for one key pair, removed with everything in it on every path.
class PrivateKeyFolder {
public:
    PrivateKeyFolder() {
        const char* tmp = ::getenv("TMPDIR");
        fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
        std::string tmpl = (base / (std::string(kTempPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) throw PlainError("Failed to create temporary key folder: " + os_error_text(errno));
        path_ = tmpl;
    }
    ~PrivateKeyFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    PrivateKeyFolder(const PrivateKeyFolder&) = delete;
    PrivateKeyFolder& operator=(const PrivateKeyFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool is_dsa(std::string_view type) {
    constexpr std::string_view dsa = "dsa";
    return std::equal(type.begin(), type.end(), dsa.begin(), dsa.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

void check_passphrase(std::string_view passphrase) {
    if (passphrase.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw PlainError("The passphrase must not contain line breaks or NUL characters");
    if (passphrase.size() > kMaxPassphraseBytes)
        throw PlainError("The passphrase must be at most " + std::to_string(kMaxPassphraseBytes) + " bytes long");
}

// In a session of its own ssh-keygen has no terminal to prompt on, and with askpass off it reads the
// passphrase from standard input.
RunOptions keygen_run_options(std::string_view input) { return {input, {{"SSH_ASKPASS_REQUIRE", "never"}}, true}; }

ProgramResult run_keygen(const std::vector<std::string>& argv, std::string_view input, const char* failure) {
    try {
        return run_program(argv, keygen_run_options(input));
    } catch (const std::system_error& e) {
        throw PlainError(std::string(failure) + os_error_text(e.code().value()));
    }
}

std::string without_prompts(std::string err) {
    for (const char* prompt : kPrompts) {
        const std::string p(prompt);
        for (auto at = err.find(p); at != std::string::npos; at = err.find(p)) err.erase(at, p.size());
    }
    return err;
}

// Read where it is wiped, since one of the files is the private key; the read buffer is wiped as well.
SecretText read_text(const fs::path& path, const char* failure) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw PlainError(failure + os_error_text(errno));
    SecretText text;
    Secret<8192> buf;
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n > 0)
            text.append(std::string_view(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(n)));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            throw PlainError(failure + os_error_text(errno));
    }
    if (!is_valid_utf8(text.view())) throw PlainError(std::string(failure) + "stream did not contain valid UTF-8");
    return text;
}

std::string fingerprint_of(const ProgramResult& run) {
    if (!run.success) return "Unknown";
    std::istringstream words(utf8_lossy(run.out));
    std::string first, second;
    if (words >> first >> second) return second;
    return "Unknown";
}

}  // namespace

SSHKeyPair generate_ssh_key(const SSHKeyGenOptions& o) {
    // OpenSSH dropped DSA: such a key could not be used to log in anywhere current.
    if (is_dsa(o.key_type))
        throw PlainError("DSA keys are no longer supported by OpenSSH; choose ED25519, ECDSA or RSA");
    const bool has_passphrase = o.passphrase && !o.passphrase->empty();
    if (has_passphrase) check_passphrase(o.passphrase->view());

    PrivateKeyFolder folder;
    const fs::path key_path = folder.path() / (kTempPrefix + new_uuid_v4());
    const fs::path pub_path = key_path.string() + ".pub";

    std::vector<std::string> argv = {"ssh-keygen", "-t", o.key_type};
    if (o.key_type == "rsa") argv.insert(argv.end(), {"-b", std::to_string(o.key_size.value_or(4096))});
    if (o.comment && !o.comment->empty()) argv.insert(argv.end(), {"-C", *o.comment});
    // With a passphrase, no -N: ssh-keygen asks for it twice and gets it from standard input.
    if (!has_passphrase) argv.insert(argv.end(), {"-N", ""});
    argv.insert(argv.end(), {"-f", key_path.string()});
    SecretText input;
    if (has_passphrase) {
        for (int twice = 0; twice < 2; ++twice) {
            input.append(o.passphrase->view());
            input.push_back('\n');
        }
    }

    ProgramResult generated = run_keygen(argv, input.view(), "Failed to execute ssh-keygen: ");
    if (!generated.success) throw PlainError("ssh-keygen failed: " + utf8_lossy(without_prompts(generated.err)));

    SSHKeyPair pair;
    pair.private_key = read_text(key_path, "Failed to read private key: ");
    pair.public_key = std::string(read_text(pub_path, "Failed to read public key: ").view());
    pair.fingerprint =
        fingerprint_of(run_keygen({"ssh-keygen", "-lf", pub_path.string()}, "", "Failed to get fingerprint: "));
    pair.key_type = o.key_type;
    pair.key_size = o.key_size;
    pair.comment = o.comment;
    return pair;
}

}  // namespace k5
