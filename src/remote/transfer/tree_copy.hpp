#pragma once
// Whole folders copied file by file over any RemoteFiles (the SFTP engine has faster walks of its own):
// the tree is walked first, then copied in walk order with progress over the whole tree. Links to files
// are copied as the files; links to folders are not followed; names that cannot be local file names or
// carry a line break, and entries that are neither files nor folders, are skipped and reported.
#include <string>
#include <vector>

#include "remote/transfer/remote_files.hpp"

namespace k5 {

constexpr int kMaxTreeDepth = 256;

std::vector<SkippedEntry> download_tree(RemoteFiles& files, const std::string& remote_dir, const std::string& local_dir,
                                        const TransferControl& c);
std::vector<SkippedEntry> upload_tree(RemoteFiles& files, const std::string& local_dir, const std::string& remote_dir,
                                      const TransferControl& c);

}  // namespace k5
