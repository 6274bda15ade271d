/*
 * Locates the user's home and SSH files: HOME when set and non-empty, else the password database
 * entry for the real user id, else "/". Every other function here builds on that lookup, which is
 * repeated on each call.
 */
#include "core/user_ssh_files.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace k5 {

namespace {

std::filesystem::path home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // Reentrant: connects on several threads may ask at once.
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir) return pw.pw_dir;
    return "/";
}

}  // namespace

std::filesystem::path user_ssh_dir() { return home_dir() / ".ssh"; }

std::filesystem::path expand_home(const std::string& path) {
    if (path == "~") return home_dir();
    // Only "~/" is expanded; "~user/..." and paths with a tilde elsewhere come back unchanged.
    if (path.rfind("~/", 0) == 0) return home_dir() / path.substr(2);
    return path;
}

std::optional<std::filesystem::path> default_key_file() {
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        std::error_code ec;
        auto file = user_ssh_dir() / name;
        // The error code turns a missing or unreadable file into a miss rather than an exception,
        // so the search moves on to the next name.
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

}  // namespace k5
