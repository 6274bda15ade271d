/*
 * Opens a remote file in a desktop editor by downloading it into a temporary copy, recording it,
 * starting the editor and watching the copy, then carries later saves back over SFTP. The
 * watcher's callback compares a stat stamp with the last one seen under the WatchedFile's lock.
 * Only a real change spawns a runtime task, which clears the synced flag, emits an event and, with
 * auto-sync on, uploads through the editor's per-file upload gate. sync_external_file takes that
 * gate's same upload mutex, so a manual upload and an automatic one of the same file never
 * overlap. Closing ends the watch and deletes the record; both clean-ups skip files that are
 * watched or still unsynced.
 */
#include "local/external_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

#include "core/app_error.hpp"
#include "core/event_sink.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/runtime.hpp"
#include "core/time_text.hpp"
#include "local/editor_detection.hpp"
#include "local/editor_launch.hpp"
#include "local/external_editor.hpp"
#include "local/file_watcher.hpp"
#include "remote/sftp/sftp_sessions.hpp"

namespace k5 {

namespace {

// What tells one saved state of the temporary file from another.
struct FileStamp {
    // With the size and inode, the time to the nanosecond tells saves apart. An editor that writes
    // a new file and renames it over the old one changes the inode even when the time and size
    // match.
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::int64_t size = 0;
    ino_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// Nothing when stat fails, for instance between an editor's delete and its rename; callers treat
// that as no save.
std::optional<FileStamp> stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size, st.st_ino};
}

// One watched file, as its change callback and tasks see it. Fixed at open, except the last seen state.
struct WatchedFile {
    // `seen` starts at the copy's state when the watch is set up, so only a state that differs
    // from the downloaded one counts as a first save.
    WatchedFile(const ExternalFileServices& s, const ExternalEditorFile& record, bool auto_sync)
        : services(s),
          file_id(record.id),
          session_id(record.session_id),
          remote_path(record.remote_path),
          temp_path(record.local_temp_path),
          auto_sync(auto_sync),
          seen(stamp_of(temp_path)) {}

    // A copy, so its shared_ptrs keep the profile's SSH manager and editor alive for as long as
    // any callback or task holds this object.
    const ExternalFileServices services;
    const std::string file_id;
    const std::string session_id;
    const std::string remote_path;
    const std::string temp_path;
    const bool auto_sync;

    std::mutex lock;  // over `seen`
    std::optional<FileStamp> seen;
};

void emit(EventSink& events, const std::string& name, Json payload) { events.emit(name, payload); }

void emit_synced(EventSink& events, const std::string& file_id) {
    emit(events, "external-file-synced", {{"file_id", file_id}});
}

void emit_sync_error(EventSink& events, const std::string& file_id, const std::string& error) {
    emit(events, "external-file-sync-error", {{"file_id", file_id}, {"error", error}});
}

// Runs a best-effort step. Failures derived from std::exception are dropped, and anything else
// still propagates.
template <class F>
void ignore_failure(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

// The frame drawn above and below each change report in the log.
const std::string kRule = [] {
    std::string rule;
    for (int i = 0; i < 54; ++i) rule += "━";
    return rule;
}();

// One upload of a change noticed by the watch. Only a failed copy is reported; a missing record or an
// SFTP session that cannot start end it quietly.
void upload_change(const WatchedFile& f) {
    auto& editor = *f.services.editor;
    std::optional<ExternalEditorFile> record;
    try {
        record = editor.get_external_file_record(f.file_id);
    } catch (const std::exception&) {
        return;
    }
    // A record deleted since the watch began, such as a closed file, ends the upload without any
    // event.
    if (!record) return;
    std::shared_ptr<SftpClient> sftp;
    try {
        sftp = create_sftp_session(*f.services.ssh, f.session_id);
    } catch (const std::exception&) {
        return;
    }
    try {
        // Uploads from the record's current temp path to the remote path fixed when the file was
        // opened.
        sftp->upload_file(record->local_temp_path, f.remote_path);
    } catch (const std::exception& e) {
        log_err(std::string("Auto-sync upload failed: ") + e.what());
        emit_sync_error(f.services.events, f.file_id, e.what());
        return;
    }
    // The upload has already happened, so marking the file synced and storing its new mtime are
    // best effort, and the synced event is sent even if they fail.
    ignore_failure([&] { editor.set_external_file_synced(f.file_id, true); });
    if (auto seconds = file_mtime_seconds(record->local_temp_path))
        ignore_failure([&] { editor.update_external_file_mtime(f.file_id, *seconds); });
    emit_synced(f.services.events, f.file_id);
}

// Runs on the runtime, not on the watcher's thread. Each noticed change clears the synced flag and
// emits the changed event, even with auto-sync off, which keeps the file through clean-up.
void auto_sync_external_file(const std::shared_ptr<WatchedFile>& f) {
    ignore_failure([&] { f->services.editor->set_external_file_synced(f->file_id, false); });
    emit(f->services.events, "external-file-changed", {{"file_id", f->file_id}});
    if (!f->auto_sync) return;
    auto gate = f->services.editor->upload_gate(f->file_id);
    if (!gate->enter()) return;  // the running upload goes once more and takes this change along
    do {
        // The same mutex that sync_step takes, so a manual sync waits for this pass to finish.
        std::lock_guard upload(gate->upload);
        upload_change(*f);
    } while (gate->repeat_or_leave());
}

// Runs on the watch's debounce thread while the callback map is locked, so it only stats and
// compares and then hands the upload to the runtime.
void on_external_file_changed(const std::shared_ptr<WatchedFile>& f) {
    auto current = stamp_of(f->temp_path);
    std::optional<FileStamp> before;
    bool changed = false;
    {
        std::lock_guard lock(f->lock);
        before = f->seen;
        // A file that is gone (for now) is no save; its next state is compared with the last one seen.
        if (current && current != f->seen) {
            f->seen = current;
            changed = true;
        }
    }
    // Used only for the report; a missing stamp shows as 0. A clock going back is shown as 0
    // seconds, e.g. was 100, now 95 gives 0.
    std::int64_t was = before ? before->seconds : 0, now = current ? current->seconds : 0;
    // One block per event, written whole so another thread's line cannot land inside it.
    std::string report =
        kRule + "\n[ExternalEditor] 🔔 File change detected!\n[ExternalEditor]    File ID: " + f->file_id +
        "\n[ExternalEditor]    Initial timestamp: " + std::to_string(was) +
        "\n[ExternalEditor]    Current timestamp: " + std::to_string(now) +
        "\n[ExternalEditor]    Time difference: " + std::to_string(std::max<std::int64_t>(now - was, 0)) + " seconds\n";
    if (!changed) {
        log_err(report + "[ExternalEditor] ❌ Ignoring event - file not actually modified by user\n" + kRule);
        return;
    }
    log_err(report + "[ExternalEditor] ✅ File actually modified by user!\n" +
            "[ExternalEditor] 📤 Emitting 'external-file-changed' event to frontend\n" + kRule);
    // The task holds its own shared_ptr, so the WatchedFile stays alive through an unwatch that
    // happens while it runs.
    f->services.runtime.spawn([f] { auto_sync_external_file(f); });
}

ExternalEditorFile record_or_not_found(const ExternalEditor& editor, const std::string& file_id) {
    auto record = editor.get_external_file_record(file_id);
    if (!record) throw PlainError("File not found");
    return *record;
}

// The upload of sync_external_file: every failure is thrown.
void sync_step(const ExternalFileServices& s, const std::string& file_id) {
    auto& editor = *s.editor;
    auto gate = editor.upload_gate(file_id);
    std::lock_guard upload(gate->upload);
    ExternalEditorFile record = record_or_not_found(editor, file_id);
    create_sftp_session(*s.ssh, record.session_id)->upload_file(record.local_temp_path, record.remote_path);
    editor.set_external_file_synced(file_id, true);
    struct stat st {};
    if (::stat(record.local_temp_path.c_str(), &st) != 0)
        throw PlainError("Failed to get file metadata: " + os_error_text(errno));
    // The upload and the synced flag are already committed by the time a negative mtime is refused
    // here.
    if (st.st_mtim.tv_sec < 0) throw PlainError("Failed to convert time: the time lies before 1970-01-01 UTC");
    editor.update_external_file_mtime(file_id, st.st_mtim.tv_sec);
}

// Unsynced files hold changes not yet uploaded; watched files are still open in an editor.
bool keep_on_cleanup(FileWatcher& watcher, const ExternalEditorFile& f) {
    return !f.is_synced || watcher.is_watching(f.id);
}

}  // namespace

std::string open_in_external_editor(const ExternalFileServices& s, const std::string& session_id,
                                    const std::string& remote_path, const std::string& workspace_id) {
    auto& editor = *s.editor;
    // A NUL byte would cut the path short at any C-string boundary, so it is refused before a
    // session or a temp file exists.
    if (remote_path.find('\0') != std::string::npos) throw AppError::invalid_input("Remote path contains a NUL byte");
    auto sftp = create_sftp_session(*s.ssh, session_id);  // a private session, closed when this ends
    const std::string path = editor.claim_temp_file(session_id, remote_path);
    try {
        sftp->download_file(remote_path, path);
    } catch (...) {
        // Nothing refers to a partial copy: it goes rather than linger with the remote's content.
        ignore_failure([&] { editor.remove_temp_file(path); });
        throw;
    }

    // The downloaded copy's mtime, or 0 when it cannot be read.
    ExternalEditorFile record{new_uuid_v4(), session_id,   remote_path,      path, file_mtime_seconds(path).value_or(0),
                              true,          workspace_id, rfc3339_utc_now()};
    try {
        editor.insert_external_file_record(record);
    } catch (...) {
        ignore_failure([&] { editor.remove_temp_file(path); });
        throw;
    }

    EditorPreferences prefs = editor.load_editor_preferences();
    // With the editor disabled, the file is only downloaded and recorded: no editor starts and no
    // watch runs, yet the opened event is still sent.
    if (prefs.enabled) {
        // Both the copy and its record are undone before failing, so the file is not left
        // half-open.
        if (!detect_editor(prefs.editor_type)) {
            ignore_failure([&] { editor.remove_temp_file(path); });
            ignore_failure([&] { editor.delete_external_file_record(record.id); });
            throw PlainError("EDITOR_NOT_FOUND:" + prefs.editor_type);
        }
        launch_editor(prefs.editor_type, prefs.custom_command, path);

        auto watched = std::make_shared<WatchedFile>(s, record, prefs.auto_sync);  // what the editor starts from
        // No watch runs yet: `seen` is this thread's alone.
        log_err("[ExternalEditor] Initial file timestamp: " +
                std::to_string(watched->seen ? watched->seen->seconds : 0));
        // note_watched lets stop_external_file_watches find this id when the profile goes away.
        s.watcher.watch_file(record.id, path, [watched](const std::string&) { on_external_file_changed(watched); });
        editor.note_watched(record.id);
    }
    emit(s.events, "external-file-opened", {{"file_id", record.id}, {"workspace_id", workspace_id}});
    return record.id;
}

void sync_external_file(const ExternalFileServices& s, const std::string& file_id) {
    // The lookup sits outside the try, so a missing record throws without a sync-error event.
    // Later failures emit one and are rethrown.
    record_or_not_found(*s.editor, file_id);
    try {
        sync_step(s, file_id);
    } catch (const std::exception& e) {
        emit_sync_error(s.events, file_id, e.what());
        throw;
    }
    emit_synced(s.events, file_id);
}

void close_external_file(const ExternalFileServices& s, const std::string& file_id, bool cleanup) {
    auto& editor = *s.editor;
    ExternalEditorFile record = record_or_not_found(editor, file_id);
    // The watch ends first, so no callback can start for a record that is going away. With
    // cleanup, a failed removal throws before the record is deleted.
    s.watcher.unwatch_file(file_id);
    editor.note_unwatched(file_id);
    if (cleanup) editor.remove_temp_file(record.local_temp_path);
    editor.delete_external_file_record(file_id);
}

void stop_external_file_watches(FileWatcher& watcher, ExternalEditor& editor) {
    for (const auto& id : editor.take_watched()) watcher.unwatch_file(id);
}

std::size_t cleanup_old_temp_files(FileWatcher& watcher, ExternalEditor& editor, std::int64_t limit) {
    std::size_t cleared = 0;
    // A file counts as cleared once it is chosen, even when removing its copy or its row fails.
    for (const auto& f : editor.list_older_than(limit)) {
        if (keep_on_cleanup(watcher, f)) continue;
        ++cleared;
        ignore_failure([&] { editor.remove_temp_file(f.local_temp_path); });
        ignore_failure([&] { editor.delete_external_file_record(f.id); });
    }
    return cleared;
}

std::size_t cleanup_all_temp_files(FileWatcher& watcher, ExternalEditor& editor) {
    // The same rule as above applies: a chosen file is counted whether or not its removals
    // succeed.
    if (!editor.load_editor_preferences().cleanup_on_close) return 0;
    std::size_t cleared = 0;
    for (const auto& f : editor.list_all()) {
        if (keep_on_cleanup(watcher, f)) continue;
        ++cleared;
        try {
            editor.remove_temp_file(f.local_temp_path);
        } catch (const std::exception& e) {
            log_err("Warning: Failed to cleanup temp file " + f.local_temp_path + ": " + e.what());
        }
        try {
            editor.delete_external_file_record(f.id);
        } catch (const std::exception& e) {
            log_err("Warning: Failed to remove file record " + f.id + ": " + e.what());
        }
    }
    return cleared;
}

}  // namespace k5
