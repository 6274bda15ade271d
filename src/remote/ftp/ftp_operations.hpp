#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/ftp/ftp_listing.hpp"

namespace k5::ftp {

// The file operations on a registered session, each one exchange under the registry lock. Failures
// are AppError of kind Ftp: "Session not found", or the operation's message around the client's text.

// "CWD" to the path (it stays the session's working directory), then "LIST" read into entries.
std::vector<FtpFile> ftp_list_directory(const std::string& session_id, const std::string& path);
std::string ftp_download_file(const std::string& session_id, const std::string& remote_path);
void ftp_upload_file(const std::string& session_id, const std::string& remote_path, std::string_view content);
void ftp_delete_file(const std::string& session_id, const std::string& path);
void ftp_delete_directory(const std::string& session_id, const std::string& path);
// Deletes the directory with everything in it; answers how many entries were inside. With `dry_run`
// only counts them.
std::uint64_t ftp_delete_tree(const std::string& session_id, const std::string& path, bool dry_run);
void ftp_create_directory(const std::string& session_id, const std::string& path);
void ftp_rename(const std::string& session_id, const std::string& from, const std::string& to);

}  // namespace k5::ftp
