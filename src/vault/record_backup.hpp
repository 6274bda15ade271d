#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "profile/active_profile.hpp"
#include "vault/vault_kind.hpp"
#include "vault/vault_records.hpp"

namespace k5::vault {

// The profile's own records that travel in a full backup, each kind in a file of its own beside the servers:
// "snippets.json", "layouts.json" and "sync_pairs.json", every record as the commands answer it, secrets in clear (the
// folder and its files are private, as for the servers' credentials).
struct BackupKind {
    const VaultKind* kind;
    const char* file;
};
extern const BackupKind kBackupKinds[3];

// (file name, text) of every kind, for the unlocked profile. Throws AppError (locked, decryption).
std::vector<std::pair<std::string, std::string>> records_backup_files(const ActiveProfile& active);

// What a backup folder holds of each kind, read and checked whole before anything is written; a kind whose
// file is missing (a backup made before it existed) is left out. Throws PlainError "Failed to read
// <file>: ..." or "Failed to parse <file>: ...".
using KindRecords = std::pair<const VaultKind*, std::vector<KeptRecord>>;
std::vector<KindRecords> read_records_backup(const std::filesystem::path& folder);

// Writes what `read_records_backup` answered, each kind under its ids (see restore_records).
void restore_records_backup(const ActiveProfile& active, const std::vector<KindRecords>& records);

}  // namespace k5::vault
