/*
 * Stores and lists the records of remote files opened in a desktop editor and creates their
 * private local copies. Each record method is a single statement on the pool, and rows are read
 * through one column list and one row converter. claim_temp_file builds names with temp_file_name
 * and checks both the records and the file system under a process-wide lock. UploadGate serializes
 * the uploads of one file. ExternalEditor hands out one gate per file id and tracks watched ids
 * under its own lock.
 */
#include "local/external_editor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/app_error.hpp"
#include "core/private_files.hpp"

namespace k5 {

namespace {

// Every listing appends its WHERE or ORDER BY to this one select, so the columns always match
// file_from_row.
constexpr const char* kFileColumns =
    "SELECT id, session_id, remote_path, local_temp_path, last_modified, is_synced, workspace_id, created_at "
    "FROM external_editor_files";

ExternalEditorFile file_from_row(const db::Row& r) {
    // Values follow ExternalEditorFile's declaration order, as brace initialization requires.
    return {r.get<std::string>("id"),
            r.get<std::string>("session_id"),
            r.get<std::string>("remote_path"),
            r.get<std::string>("local_temp_path"),
            r.get<std::int64_t>("last_modified"),
            r.get<bool>("is_synced"),
            r.get<std::string>("workspace_id"),
            r.get<std::string>("created_at")};
}

std::vector<ExternalEditorFile> files_from_rows(const std::vector<db::Row>& rows) {
    std::vector<ExternalEditorFile> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(file_from_row(r));
    return out;
}

// The last name of a "/"-separated path; "." parts do not count, and ".." or nothing gives "untitled".
std::string final_component(const std::string& remote_path) {
    std::string last;
    std::size_t from = 0;
    // The loop also runs past the last slash, so the final part is seen: "/srv/app/./" ends with
    // last = "app", and "/srv/.." gives "untitled".
    while (from <= remote_path.size()) {
        std::size_t to = remote_path.find('/', from);
        if (to == std::string::npos) to = remote_path.size();
        std::string part = remote_path.substr(from, to - from);
        if (!part.empty() && part != ".") last = part;
        from = to + 1;
    }
    return last.empty() || last == ".." ? "untitled" : last;
}

// The name with only characters no shell or editor reads as syntax: letters, digits, ".", "_" and "-";
// every other character (a whole UTF-8 sequence counts as one) becomes "_". Long names are cut in the
// middle so the extension stays and the file name fits the file system.
std::string safe_file_name(const std::string& name) {
    constexpr std::size_t kMaxStem = 96, kMaxExtension = 16;
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            out += static_cast<char>(c);
            continue;
        }
        // Any other byte becomes one "_"; when it starts a UTF-8 sequence, its continuation bytes
        // are skipped, so "é.txt" gives "_.txt".
        out += '_';
        while (c >= 0xC0 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
    }
    std::size_t dot = out.rfind('.');
    // An extension counts only after a non-leading dot and with at most 16 characters, the dot
    // included: ".bashrc" is all stem, and "a.tar.gz" keeps ".gz".
    std::string extension =
        dot != std::string::npos && dot > 0 && out.size() - dot <= kMaxExtension ? out.substr(dot) : std::string();
    std::string stem = out.substr(0, out.size() - extension.size());
    // The stem is cut to 96 characters, so a name is at most 112.
    if (stem.size() > kMaxStem) stem.resize(kMaxStem);
    return stem + extension;
}

// One lock for every profile: they share the folder.
std::mutex& temp_path_lock() {
    // A function-local static gives one mutex for the whole process, built on first use.
    static std::mutex lock;
    return lock;
}

}  // namespace

Json to_json(const ExternalEditorFile& f) {
    return Json{{"id", f.id},
                {"sessionId", f.session_id},
                {"remotePath", f.remote_path},
                {"localTempPath", f.local_temp_path},
                {"lastModified", f.last_modified},
                {"isSynced", f.is_synced},
                {"workspaceId", f.workspace_id},
                {"createdAt", f.created_at}};
}

std::string temp_file_name(const std::string& session_id, const std::string& remote_path, int attempt) {
    std::string prefix = session_id + "_";
    // E.g. session "s1", "/etc/nginx.conf" and attempt 2 give "s1_2_nginx.conf"; attempt 1 adds no
    // number.
    if (attempt > 1) prefix += std::to_string(attempt) + "_";
    return prefix + safe_file_name(final_component(remote_path));
}

std::optional<std::int64_t> file_mtime_seconds(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Nanoseconds are dropped, so two writes within the same second give the same value.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

bool UploadGate::enter() {
    std::lock_guard lock(lock_);
    if (running_) {
        // A trigger during a running upload is remembered once; any number of them yields one more
        // run.
        again_ = true;
        return false;
    }
    running_ = true;
    return true;
}

bool UploadGate::repeat_or_leave() {
    std::lock_guard lock(lock_);
    if (again_) {
        again_ = false;
        return true;
    }
    // running_ is cleared under the same lock enter() checks, so a trigger either sets again_
    // before this point or starts its own upload afterwards.
    running_ = false;
    return false;
}

std::optional<ExternalEditorFile> ExternalEditor::get_external_file_record(const std::string& id) const {
    auto row = pool->query_optional(std::string(kFileColumns) + " WHERE id = ?", id);
    if (!row) return std::nullopt;
    return file_from_row(*row);
}

void ExternalEditor::insert_external_file_record(const ExternalEditorFile& f) const {
    pool->execute(
        "INSERT INTO external_editor_files (id, session_id, remote_path, local_temp_path, last_modified, "
        "is_synced, workspace_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        f.id, f.session_id, f.remote_path, f.local_temp_path, f.last_modified, f.is_synced, f.workspace_id,
        f.created_at);
}

std::vector<ExternalEditorFile> ExternalEditor::list_by_workspace(const std::string& workspace_id) const {
    return files_from_rows(
        pool->query(std::string(kFileColumns) + " WHERE workspace_id = ? ORDER BY created_at DESC", workspace_id));
}

std::vector<ExternalEditorFile> ExternalEditor::list_unsynced() const {
    return files_from_rows(pool->query(std::string(kFileColumns) + " WHERE is_synced = 0 ORDER BY created_at DESC"));
}

std::vector<ExternalEditorFile> ExternalEditor::list_older_than(std::int64_t seconds) const {
    // Strictly older: a record whose last_modified equals seconds is not listed.
    return files_from_rows(pool->query(std::string(kFileColumns) + " WHERE last_modified < ?", seconds));
}

std::vector<ExternalEditorFile> ExternalEditor::list_all() const { return files_from_rows(pool->query(kFileColumns)); }

void ExternalEditor::set_external_file_synced(const std::string& id, bool synced) const {
    pool->execute("UPDATE external_editor_files SET is_synced = ? WHERE id = ?", synced, id);
}

void ExternalEditor::update_external_file_mtime(const std::string& id, std::int64_t seconds) const {
    pool->execute("UPDATE external_editor_files SET last_modified = ? WHERE id = ?", seconds, id);
}

void ExternalEditor::delete_external_file_record(const std::string& id) const {
    pool->execute("DELETE FROM external_editor_files WHERE id = ?", id);
}

void ExternalEditor::remove_temp_file(const std::string& path) const {
    struct stat st {};
    // A path that cannot be inspected is treated as already gone.
    if (::stat(path.c_str(), &st) != 0) return;
    // ENOENT from unlink means the file vanished in between, which is no error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw AppError::io(errno);
}

std::string ExternalEditor::claim_temp_file(const std::string& session_id, const std::string& remote_path) const {
    // Copies of remote files may hold secrets: only their owner reaches them.
    try {
        ensure_private_directory(temp_dir);
    } catch (const std::system_error& e) {
        throw AppError::io(e.code().value());
    }

    // Held across the record check and the create, so two claims in this process cannot settle on
    // one path.
    std::lock_guard lock(temp_path_lock());
    for (int attempt = 1;; ++attempt) {
        std::string path = (temp_dir / temp_file_name(session_id, remote_path, attempt)).string();
        // A path held by any record is skipped even when its file no longer exists.
        if (pool->query_optional("SELECT 1 FROM external_editor_files WHERE local_temp_path = ?", path)) continue;
        // O_EXCL makes creation fail with EEXIST when anything is already there, a link included,
        // so an existing entry is never reused or written through; the loop then tries the next
        // attempt.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any other failure ends the claim instead of looping.
        if (errno != EEXIST) throw AppError::io(errno);
    }
}

std::shared_ptr<UploadGate> ExternalEditor::upload_gate(const std::string& file_id) {
    std::lock_guard lock(lock_);
    auto& gate = gates_[file_id];
    // A gate is made on first request and shared; callers holding the pointer keep it after
    // note_unwatched drops it from the map.
    if (!gate) gate = std::make_shared<UploadGate>();
    return gate;
}

void ExternalEditor::note_watched(const std::string& file_id) {
    std::lock_guard lock(lock_);
    watched_.insert(file_id);
}

void ExternalEditor::note_unwatched(const std::string& file_id) {
    std::lock_guard lock(lock_);
    watched_.erase(file_id);
    gates_.erase(file_id);
}

std::vector<std::string> ExternalEditor::take_watched() {
    std::lock_guard lock(lock_);
    std::vector<std::string> out(watched_.begin(), watched_.end());
    // Emptying the set hands each id to the caller once.
    watched_.clear();
    return out;
}

}  // namespace k5
