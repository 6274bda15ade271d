/*
 * Carries out the file operations of an FTP session. Each one borrows the session's connection
 * through with_session and runs its client calls inside `step`, which turns any FtpError into an
 * AppError prefixed with the operation's failure text. Listing and tree deletion send CWD before
 * LIST because list() covers only the working directory. Both read the lines with parse_list_line.
 */
#include "remote/ftp/ftp_operations.hpp"

#include "remote/ftp/ftp_sessions.hpp"

namespace k5::ftp {

namespace {
// Runs one step on the session's connection, turning the client's error into the operation's message.
template <class F>
decltype(auto) step(const char* failure, F&& fn) {
    // FtpStopped and the other FtpError kinds are caught here too. A stop therefore surfaces as,
    // for example, "Failed to download: Connection error: the session was closed".
    try {
        // decltype(auto) passes on whatever `fn` returns, void included, so one helper serves both
        // commands and queries.
        return fn();
    } catch (const FtpError& e) {
        throw AppError::ftp(std::string(failure) + ": " + e.what());
    }
}
}  // namespace

std::vector<FtpFile> ftp_list_directory(FtpSessions& sessions, const std::string& session_id, const std::string& path) {
    return sessions.with_session(session_id, [&](FtpConnection& c) {
        step("Failed to change directory", [&] { c.change_directory(path); });
        auto lines = step("Failed to list directory", [&] { return c.list(); });
        std::vector<FtpFile> files;
        for (const auto& line : lines)
            if (auto f = parse_list_line(line, path)) files.push_back(std::move(*f));
        return files;
    });
}

std::string ftp_download_file(FtpSessions& sessions, const std::string& session_id, const std::string& remote_path) {
    return sessions.with_session(session_id, [&](FtpConnection& c) {
        return step("Failed to download", [&] { return c.retrieve(remote_path); });
    });
}

void ftp_upload_file(FtpSessions& sessions, const std::string& session_id, const std::string& remote_path,
                     std::string_view content) {
    sessions.with_session(session_id,
                          [&](FtpConnection& c) { step("Failed to upload", [&] { c.store(remote_path, content); }); });
}

void ftp_delete_file(FtpSessions& sessions, const std::string& session_id, const std::string& path) {
    sessions.with_session(session_id,
                          [&](FtpConnection& c) { step("Failed to delete", [&] { c.remove_file(path); }); });
}

void ftp_delete_directory(FtpSessions& sessions, const std::string& session_id, const std::string& path) {
    sessions.with_session(
        session_id, [&](FtpConnection& c) { step("Failed to delete directory", [&] { c.remove_directory(path); }); });
}

namespace {
// Depth first. LIST shows a link as a link ("l"), so it is deleted as an entry and never walked into.
std::uint64_t delete_under(FtpConnection& c, const std::string& dir, bool dry_run) {
    // The working directory moves with each recursion and is not restored. Removals therefore use
    // the full paths built from `dir`, never names relative to the working directory.
    c.change_directory(dir);
    std::vector<FtpFile> entries;
    for (const auto& line : c.list())
        if (auto f = parse_list_line(line, dir)) entries.push_back(std::move(*f));
    std::uint64_t count = 0;
    for (const auto& f : entries) {
        if (f.is_directory) {
            // Children go first, so a directory is already empty when it is removed. A dry run
            // walks the same tree and removes nothing.
            count += delete_under(c, f.path, dry_run);
            if (!dry_run) c.remove_directory(f.path);
        } else if (!dry_run) {
            c.remove_file(f.path);
        }
        // Each entry counts once, and a directory also adds everything inside it. Example: a
        // subdirectory holding two files, plus one file beside it, gives 2 + 1 + 1 = 4.
        ++count;
    }
    return count;
}
}  // namespace

std::uint64_t ftp_delete_tree(FtpSessions& sessions, const std::string& session_id, const std::string& path,
                              bool dry_run) {
    return sessions.with_session(session_id, [&](FtpConnection& c) {
        return step("Failed to delete directory", [&] {
            // The root itself is not counted and is removed last. A failure part way through
            // propagates, and entries already removed stay removed.
            std::uint64_t count = delete_under(c, path, dry_run);
            if (!dry_run) c.remove_directory(path);
            return count;
        });
    });
}

void ftp_create_directory(FtpSessions& sessions, const std::string& session_id, const std::string& path) {
    sessions.with_session(
        session_id, [&](FtpConnection& c) { step("Failed to create directory", [&] { c.make_directory(path); }); });
}

void ftp_rename(FtpSessions& sessions, const std::string& session_id, const std::string& from, const std::string& to) {
    sessions.with_session(session_id, [&](FtpConnection& c) { step("Failed to rename", [&] { c.rename(from, to); }); });
}

}  // namespace k5::ftp
