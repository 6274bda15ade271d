#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "profile/active_profile.hpp"
#include "vault/vault_records.hpp"

namespace k5::vault {

// A backup folder's "snippets.json": every snippet as the commands answer it, bodies in clear (the folder and
// its files are private, as for the servers' credentials).
inline constexpr const char* kSnippetsBackupFile = "snippets.json";

// The file's text for the unlocked profile. Throws AppError (locked, decryption).
std::string snippets_backup_text(const ActiveProfile& active);

// The snippets of a backup folder, read and checked whole before anything is written; none when the folder
// has no such file (a backup made before snippets existed). Throws PlainError "Failed to read snippets.json:
// ..." or "Failed to parse snippets.json: ...".
std::optional<std::vector<KeptRecord>> read_snippets_backup(const std::filesystem::path& folder);

}  // namespace k5::vault
