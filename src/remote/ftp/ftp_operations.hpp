#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/ftp/ftp_listing.hpp"

namespace k5::ftp {

class FtpSessions;

// The file operations on a session registered in `sessions`, each one exchange under the session's lock. Failures
// are AppError of kind Ftp: "Session not found", or the operation's message around the client's text.

// "CWD" to the path (it stays the session's working directory), then "LIST" read into entries.
std::vector<FtpFile> ftp_list_directory(FtpSessions& sessions, const std::string& session_id, const std::string& path);
std::string ftp_download_file(FtpSessions& sessions, const std::string& session_id, const std::string& remote_path);
void ftp_upload_file(FtpSessions& sessions, const std::string& session_id, const std::string& remote_path,
                     std::string_view content);
void ftp_delete_file(FtpSessions& sessions, const std::string& session_id, const std::string& path);
void ftp_delete_directory(FtpSessions& sessions, const std::string& session_id, const std::string& path);
// Deletes the directory with everything in it; answers how many entries were inside. With `dry_run`
// only counts them.
std::uint64_t ftp_delete_tree(FtpSessions& sessions, const std::string& session_id, const std::string& path,
                              bool dry_run);
void ftp_create_directory(FtpSessions& sessions, const std::string& session_id, const std::string& path);
void ftp_rename(FtpSessions& sessions, const std::string& session_id, const std::string& from, const std::string& to);

}  // namespace k5::ftp
