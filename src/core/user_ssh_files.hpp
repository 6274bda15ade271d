#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace k5 {

// The user's own OpenSSH files: ~/.ssh ($HOME, else the account's home directory).
std::filesystem::path user_ssh_dir();

// "~" and "~/..." are taken from the home directory; any other path is given back as it is.
std::filesystem::path expand_home(const std::string& path);

// The key file a new "key file" server starts with: the first of ~/.ssh/id_ed25519, id_ecdsa and id_rsa
// that exists; none when there is none.
std::optional<std::filesystem::path> default_key_file();

}  // namespace k5
