#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inventory/folder_manager.hpp"
#include "inventory/full_backup_records.hpp"
#include "inventory/server_manager.hpp"
#include "profile/editor_preferences.hpp"

namespace k5 {

// Writes a dated backup folder (0700) holding "settings.json" and "server_connections.json" (0600 each, the
// latter with the credentials in clear, both created with those modes), inside `destination` when given, else
// under the downloads directory as a rule. Everything is read before the folder is made. Answers the folder's
// path. `more_files` (name, text) are further profile data the caller read, written beside the two the same
// way. Throws AppError, or PlainError with the file failure texts.
using BackupFiles = std::vector<std::pair<std::string, std::string>>;
std::string export_full_backup(const EditorPreferences& editor, const FolderManager& folders,
                               const ServerManager& servers, const BackupFiles& more_files = {},
                               const std::optional<std::filesystem::path>& destination = std::nullopt);

// The two files of a backup folder, read and parsed.
struct FullBackupContents {
    std::string settings_text;  // "settings.json" exactly as read
    AppSettingsExport settings;
    std::vector<UnencryptedServerExport> servers;
};

// Throws PlainError "Failed to read <file>: ..." or "Failed to parse <file>: ...".
FullBackupContents read_full_backup(const std::filesystem::path& folder);

// The backup's servers named like a server the profile holds now, in file order: the ones a restore asks about.
std::vector<ExportedServer> full_backup_conflicts(const FullBackupContents& backup, const ServerManager& servers);

// The backup's folder and server ids mapped to the ids they have in the profile after a restore; what
// refers to them (jobs) follows the map.
struct RestoredIds {
    std::map<std::string, std::string> folders;
    std::map<std::string, std::string> servers;
};

// Restores the folder tree, then the servers into their folders, in one transaction.
RestoredIds restore_full_backup(const FullBackupContents& backup, const ServerManager& servers,
                                const ConflictChoices& choices = {});

}  // namespace k5
