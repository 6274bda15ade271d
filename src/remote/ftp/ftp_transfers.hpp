#pragma once
// Streamed transfers between local files and an FTP session's server: file to socket and back through
// one fixed buffer, whatever the size. Each transfer opens a control connection of its own, logged in as
// its session is (the session's connection stays free for listings and the other commands), in binary
// type and the session's data-connection mode.
//
// Local side of a download: the bytes go to "<local>.k5part", renamed over the destination once complete,
// so the destination is never seen half-written and an existing one stays as it was until then. A part
// left by a failed run is kept for resuming; a cancelled run removes it.
//
// Stopping: once `stop` is asked for, or the session is disconnected or closed with its profile, the
// transfer stops reading and writing within a tenth of a second (its data connection closed), removes
// the partial local file of a download or the partial remote file of an upload ("DELE"), and throws
// TransferCancelled.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "remote/transfer/skipped_entries.hpp"
#include "remote/transfer/transfer_control.hpp"
#include "remote/transfer/transfer_progress.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5::ftp {

class FtpSessions;

// Failures: AppError of kind Ftp, "Failed to download: {}" / "Failed to upload: {}" around the client's
// text, the local side's own message ("Failed to create local file: {}", ...), "Failed to resume: the
// remote file is larger than the local file", "Session not found"; TransferCancelled when stopped.
void ftp_download_to_file(FtpSessions& sessions, const std::string& session_id, const std::string& remote_path,
                          const std::string& local_path, const TransferControl& options);
void ftp_upload_from_file(FtpSessions& sessions, const std::string& session_id, const std::string& local_path,
                          const std::string& remote_path, const TransferControl& options);

// Whole folders, recursively: the tree is listed first, so progress counts bytes over the whole tree.
// Remote names that would not stay inside the local folder are left out. Entries that cannot be copied on
// their own are skipped and answered: on upload as the SFTP walk does (a line break in the name, an
// unreadable file or folder, a link loop or one leading outside, a pipe or device); on download a link
// that can be entered (the server does not say where it leads). `resume` resumes each file.
std::vector<SkippedEntry> ftp_download_dir(FtpSessions& sessions, const std::string& session_id,
                                           const std::string& remote_dir, const std::string& local_dir,
                                           const TransferControl& options);
std::vector<SkippedEntry> ftp_upload_dir(FtpSessions& sessions, const std::string& session_id,
                                         const std::string& local_dir, const std::string& remote_dir,
                                         const TransferControl& options);

}  // namespace k5::ftp
