#pragma once
// Editing remote files in a desktop editor: opening (download, record, editor, watch), noticing saves,
// carrying them back over SFTP, closing, and clearing old temporary copies.
//
// - Events, all with snake_case payloads: "external-file-opened" {file_id, workspace_id},
//   "external-file-changed" {file_id}, "external-file-synced" {file_id},
//   "external-file-sync-error" {file_id, error}. A failure to deliver one is ignored.
// - A save is noticed when the temporary file's modification time (to the nanosecond), size or inode
//   differs from what was last seen; each distinct state is reported once, so settling events (a chmod,
//   a touch with the same time) neither re-upload nor re-prompt.
// - The change callback only reads the file's status and hands the rest to the runtime. It keeps the
//   profile's SSHManager and ExternalEditor until the file is closed or the profile goes
//   (stop_external_file_watches()).
// - Uploads of one file never overlap: a save during an upload makes one more upload after it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace k5 {

class EventSink;
class ExternalEditor;
class FileWatcher;
class Runtime;
class SSHManager;

// One profile's services and the process's watcher, sink and runtime; the last three outlive every watch.
struct ExternalFileServices {
    std::shared_ptr<SSHManager> ssh;
    std::shared_ptr<ExternalEditor> editor;
    FileWatcher& watcher;
    EventSink& events;
    Runtime& runtime;
};

// Downloads the remote file into a private temporary copy, records it, starts the preferred editor on
// it and watches it; answers the new file id. Texts of failures: the SFTP session's and download's,
// "Database error: {}", "EDITOR_NOT_FOUND:{type}", the launch texts, the watcher's.
std::string open_in_external_editor(const ExternalFileServices& s, const std::string& session_id,
                                    const std::string& remote_path, const std::string& workspace_id);

// Uploads the file now; sends "external-file-synced" or "external-file-sync-error". Throws PlainError
// "File not found" (no event then), or the failing step's error.
void sync_external_file(const ExternalFileServices& s, const std::string& file_id);

// Ends the watch and forgets the file; with `cleanup` also removes its temporary copy (AppError Io on
// failure, the record then stays). Never uploads. Throws PlainError "File not found".
void close_external_file(const ExternalFileServices& s, const std::string& file_id, bool cleanup);

// For a profile going away: ends the watches of every file opened under it.
void stop_external_file_watches(FileWatcher& watcher, ExternalEditor& editor);

// Records last changed before `limit` (seconds since the epoch) lose their copy and their row; files
// that are watched or hold changes not yet uploaded are kept. Answers how many were cleared; failures
// are skipped silently.
std::size_t cleanup_old_temp_files(FileWatcher& watcher, ExternalEditor& editor, std::int64_t limit);
// Every record, with the same exceptions, when the preferences ask for clean-up on close (else 0);
// failures are written to standard error and skipped.
std::size_t cleanup_all_temp_files(FileWatcher& watcher, ExternalEditor& editor);

}  // namespace k5
