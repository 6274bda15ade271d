/*
 * Reads a backup folder's two JSON files, lists the backup servers whose names clash with saved
 * ones, and restores folders and then servers in one pool transaction. Each file is read under a
 * size limit, checked for UTF-8 and decoded into its record type. Read and parse failures both
 * become a PlainError that names the file.
 */
#include <set>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/utf8.hpp"
#include "inventory/folder_restore.hpp"
#include "inventory/full_backup.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// Far beyond any real export, and small enough to hold in memory.
constexpr std::uint64_t kBackupFileLimit = 64ull << 20;

// The whole file as UTF-8 text; throws PlainError "Failed to read <name>: ...".
std::string read_text(const fs::path& folder, const char* name) {
    auto fail = [&](const std::string& why) { return PlainError(std::string("Failed to read ") + name + ": " + why); };
    std::string text;
    try {
        text = read_whole_file(folder / name, kBackupFileLimit);
    } catch (const FileReadError& e) {
        throw fail(e.what());
    }
    // A file that is not UTF-8 fails as a read error, not a parse error.
    if (!is_valid_utf8(text)) throw fail("stream did not contain valid UTF-8");
    return text;
}

template <class T>
T parse(const std::string& text, const char* name) {
    try {
        // JSON syntax errors and record-shape errors both end in the same "Failed to parse"
        // message.
        return decode_json<T>(Json::parse(text));
    } catch (const Json::exception& e) {
        throw PlainError(std::string("Failed to parse ") + name + ": " + e.what());
    } catch (const DecodeError& e) {
        throw PlainError(std::string("Failed to parse ") + name + ": " + e.what());
    }
}

}  // namespace

FullBackupContents read_full_backup(const fs::path& folder) {
    FullBackupContents backup;
    // settings.json is read and parsed before server_connections.json is opened, so its failures
    // are the ones reported first.
    backup.settings_text = read_text(folder, "settings.json");
    backup.settings = parse<AppSettingsExport>(backup.settings_text, "settings.json");
    backup.servers = parse<std::vector<UnencryptedServerExport>>(read_text(folder, "server_connections.json"),
                                                                 "server_connections.json");
    return backup;
}

std::vector<ExportedServer> full_backup_conflicts(const FullBackupContents& backup, const ServerManager& servers) {
    std::set<std::string> present = saved_server_names(*servers.pool());
    std::vector<ExportedServer> out;
    for (const auto& entry : backup.servers)
        if (present.count(entry.server.name)) out.push_back(entry.server);
    return out;
}

RestoredIds restore_full_backup(const FullBackupContents& backup, const ServerManager& servers,
                                const ConflictChoices& choices) {
    return servers.pool()->transaction([&](db::Connection& tx) {
        RestoredIds ids;
        // Folders are restored first so the server import can map each backup folderId through
        // ids.folders.
        ids.folders = restore_folder_tree(tx, backup.settings.folders);
        ids.servers = servers.import_unencrypted_servers(tx, backup.servers, ids.folders, choices);
        return ids;
    });
}

}  // namespace k5
