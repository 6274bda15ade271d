#pragma once
// Copies between two SFTP clients (two servers, or two sessions of one) through this process: the source
// is read on a thread of its own while the destination is written on the caller's, both with many requests
// in flight, through a buffer of at most kServerCopyBuffer bytes, so memory stays bounded whatever the size.
//
// The destination side behaves as upload_file does: with `resume` it continues from the destination's
// size (a longer one is refused), a cancel removes what was written, a pause keeps it. Progress counts the
// bytes written. Failures are those of read_stream and write_stream.
#include <cstddef>
#include <string>
#include <vector>

#include "remote/sftp/sftp_client.hpp"
#include "remote/transfer/skipped_entries.hpp"

namespace k5 {

constexpr std::size_t kServerCopyBuffer = 16u << 20;

void copy_file_between(SftpClient& from, const std::string& from_path, SftpClient& to, const std::string& to_path,
                       const TransferControl& options);

// The tree under `from_dir` into `to_dir` (made, with the folders under it): folders and regular files;
// links, other kinds and names with a "/" or a line break are skipped and answered; at most kMaxDepth
// levels. Progress counts the bytes of the whole tree.
std::vector<SkippedEntry> copy_tree_between(SftpClient& from, const std::string& from_dir, SftpClient& to,
                                            const std::string& to_dir, const TransferControl& options);

}  // namespace k5
