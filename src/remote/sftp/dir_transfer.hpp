#pragma once
// Whole directory trees copied over an SftpClient: the tree is walked first (depth first), then copied in
// walk order, up to four files at once, on the client and on private sessions it opens beside it on the
// same connection (fewer when the server allows fewer); each directory is made before anything after it
// starts, and files of 1 MiB and more go one after another. The client's lock is taken per step (listing,
// directory, file), so other operations on the client can run between files. Progress
// (`options.progress`) counts bytes over the whole tree; the stop cancels the files under way (see
// SftpClient) and the steps after them; `options.resume` resumes each file (see SftpClient).
//
// The walks are iterative with a depth limit (kMaxDepth levels below the start), never enter a directory
// that is one of its own ancestors (a link loop), follow no link that leads outside the chosen folder, and
// copy only directories and regular files. An entry that cannot be copied on its own (a name with a line
// break, a file or folder that cannot be read, a link loop or one leading outside, a pipe, socket or device)
// is skipped and reported in walk order; the transfer goes on. Any other failure ends the walk: the transfer
// then reports the failure that comes first in walk order, and files already under way beside it finish.
#include <string>
#include <vector>

#include "remote/sftp/sftp_client.hpp"
#include "remote/transfer/skipped_entries.hpp"

namespace k5 {

constexpr int kMaxDepth = 256;

// Creates the remote directory (one that is there already is fine, a failure is reported) and copies the
// local tree into it. Errors: "Failed to read local directory: {}", "Failed to read local directory entry:
// {}", "Failed to create directory: {}", those of upload_file.
std::vector<SkippedEntry> upload_dir(SftpClient& client, const std::string& local_dir, const std::string& remote_dir,
                                     const TransferControl& options = {});
// Creates the local directory with its parents and copies the remote tree into it. Remote names with a
// "/" (or "." and "..") are skipped, so nothing is written outside `local_dir`. Errors: "Failed to create
// local directory: {}", the listing's and download_file's.
std::vector<SkippedEntry> download_dir(SftpClient& client, const std::string& remote_dir, const std::string& local_dir,
                                       const TransferControl& options = {});

}  // namespace k5
