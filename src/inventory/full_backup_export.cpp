/*
 * Writes a full backup. settings_document builds the settings.json document from the editor
 * preferences and the folder list. export_full_backup renders both documents to text, then creates
 * a private dated folder and writes each file with an atomic 0600 write. File system failures
 * surface as PlainError carrying the OS error text.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "inventory/backup_location.hpp"
#include "inventory/full_backup.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// Free-form maps in this file carry their keys in byte order.
Json settings_document(const EditorPreferences& prefs, const std::vector<Folder>& folders) {
    Json editor = Json::object();
    editor["autoSync"] = prefs.auto_sync;
    editor["cleanupOnClose"] = prefs.cleanup_on_close;
    editor["customCommand"] = or_null(prefs.custom_command);
    editor["editorType"] = prefs.editor_type;
    editor["enabled"] = prefs.enabled;

    // Folder entries are built here rather than by to_json(Folder), and their marks go through
    // write_set_marks.
    Json list = Json::array();
    for (const auto& f : folders) {
        Json o = Json::object();
        o["createdAt"] = f.created_at;
        o["id"] = f.id;
        o["name"] = f.name;
        o["parentId"] = or_null(f.parent_id);
        o["updatedAt"] = f.updated_at;
        write_set_marks(o, f.marks);
        list.push_back(std::move(o));
    }

    Json doc = Json::object();
    // theme and editor are written as null, and only externalEditor carries preferences.
    doc["theme"] = nullptr;
    doc["editor"] = nullptr;
    doc["externalEditor"] = std::move(editor);
    doc["folders"] = std::move(list);
    return doc;
}

// The backup folder holds secrets in clear: only its owner may enter it.
void make_private_folder(const fs::path& folder) {
    try {
        make_private_directory(folder);
    } catch (const std::system_error& e) {
        throw PlainError("Failed to create backup directory: " + os_error_text(e.code().value()));
    }
}

void write_private_file(const fs::path& folder, const std::string& name, const std::string& content) {
    try {
        write_file_atomic(folder / name, content, 0600);
    } catch (const std::system_error& e) {
        throw PlainError("Failed to write " + name + ": " + os_error_text(e.code().value()));
    }
}

}  // namespace

std::string export_full_backup(const EditorPreferences& editor, const FolderManager& folders,
                               const ServerManager& servers, const BackupFiles& more_files,
                               const std::optional<fs::path>& destination) {
    // Both documents are rendered with two-space indentation before any disk write.
    const std::string settings = json_text(settings_document(editor, folders.list_all_folders()), 2);
    Json entries = Json::array();
    for (const auto& s : servers.export_unencrypted_servers()) entries.push_back(to_json(s));
    const std::string connections = json_text(entries, 2);

    // The folder's name comes from the current time. With no destination, it goes under
    // backup_base_directory.
    const fs::path folder = destination.value_or(backup_base_directory()) / backup_folder_name(std::time(nullptr));
    make_private_folder(folder);
    write_private_file(folder, "settings.json", settings);
    write_private_file(folder, "server_connections.json", connections);
    // Extra files are written after the two fixed ones, so a failure partway leaves the files
    // already written in place.
    for (const auto& [name, text] : more_files) write_private_file(folder, name, text);
    // The path text passes through utf8_lossy, so a path that is not valid UTF-8 still yields a
    // string.
    return utf8_lossy(folder.string());
}

}  // namespace k5
