#pragma once
// The per-profile service of the external-editor integration: the records of files opened in a desktop
// editor, the editor preferences (both in the profile's database), and the private temporary copies.
//
// - Every query is one statement on the profile's pool; failures are AppError Database.
// - Temporary copies live directly in `temp_dir`, shared by every profile: the folder is kept 0700 and
//   each copy is created 0600. claim_temp_file() gives every new record a path no other record or file
//   holds, decided under one lock for the whole process.
// - Uploads of one file run one at a time through its UploadGate.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "profile/db/database.hpp"
#include "profile/editor_preferences.hpp"

namespace k5 {

// One file opened in the external editor (a row of external_editor_files).
struct ExternalEditorFile {
    std::string id;
    std::string session_id;
    std::string remote_path;
    std::string local_temp_path;
    std::int64_t last_modified = 0;  // whole seconds since the epoch; 0 when unknown
    bool is_synced = true;
    std::string workspace_id;
    std::string created_at;  // RFC 3339, UTC
};
Json to_json(const ExternalEditorFile& f);

// "{session}_{name}" where name is the remote path's last component ("untitled" when it has none) with
// every character but letters, digits, ".", "_" and "-" turned into "_" (a remote name never reaches a
// command line as itself) and cut to fit, its extension kept; a later `attempt` (2, 3, ...) gives
// "{session}_{attempt}_{name}".
std::string temp_file_name(const std::string& session_id, const std::string& remote_path, int attempt = 1);

// Whole seconds of the file's modification time; nothing when it cannot be read.
std::optional<std::int64_t> file_mtime_seconds(const std::string& path);

// Keeps uploads of one file from interleaving. `upload` is held across each upload. Change-triggered
// uploads also coalesce: enter() answers false when one is running, which then runs once more.
class UploadGate {
public:
    std::mutex upload;
    bool enter();
    // After an upload: true when a change came meanwhile and the caller must upload again.
    bool repeat_or_leave();

private:
    std::mutex lock_;
    bool running_ = false;
    bool again_ = false;
};

class ExternalEditor {
public:
    ExternalEditor(std::filesystem::path temp_dir, std::shared_ptr<db::Pool> pool)
        : temp_dir(std::move(temp_dir)), pool(std::move(pool)) {}

    // The profile's editor preferences (profile/editor_preferences.hpp).
    EditorPreferences load_editor_preferences() const { return k5::load_editor_preferences(*pool); }
    void save_editor_preferences(const EditorPreferences& p) const { k5::save_editor_preferences(*pool, p); }

    std::optional<ExternalEditorFile> get_external_file_record(const std::string& id) const;
    void insert_external_file_record(const ExternalEditorFile& f) const;
    std::vector<ExternalEditorFile> list_by_workspace(const std::string& workspace_id) const;  // newest first
    std::vector<ExternalEditorFile> list_unsynced() const;                                     // newest first
    std::vector<ExternalEditorFile> list_older_than(std::int64_t seconds) const;
    std::vector<ExternalEditorFile> list_all() const;
    // An unknown id changes nothing and is no error.
    void set_external_file_synced(const std::string& id, bool synced) const;
    void update_external_file_mtime(const std::string& id, std::int64_t seconds) const;
    void delete_external_file_record(const std::string& id) const;

    // Removes the file at `path`; a missing one is left alone. Throws AppError Io.
    void remove_temp_file(const std::string& path) const;

    // Creates an empty private file for a new record of this remote file and answers its path: the
    // first of temp_file_name()'s attempts that neither exists nor is any record's path. Makes the
    // folder when missing. Throws AppError Io.
    std::string claim_temp_file(const std::string& session_id, const std::string& remote_path) const;

    std::shared_ptr<UploadGate> upload_gate(const std::string& file_id);

    // The files of this profile whose watch is running, for ending them with the profile.
    void note_watched(const std::string& file_id);
    void note_unwatched(const std::string& file_id);
    std::vector<std::string> take_watched();

    const std::filesystem::path temp_dir;
    const std::shared_ptr<db::Pool> pool;

private:
    std::mutex lock_;  // over the two members below
    std::map<std::string, std::shared_ptr<UploadGate>> gates_;
    std::set<std::string> watched_;
};

}  // namespace k5
