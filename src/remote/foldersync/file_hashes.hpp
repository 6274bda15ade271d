#pragma once
// SHA-256 of files for the content check: local ones read here, remote ones by `sha256sum` on the server
// when it has it, else by reading them over the session (into a private temporary file, hashed, removed).
#include <stop_token>
#include <string>
#include <vector>

#include "remote/transfer/remote_files.hpp"

namespace k5 {

// Lower-case hex. Throws AppError SSH "Failed to read local file: ...".
std::string sha256_of_local_file(const std::string& path, std::stop_token stop = {});

// The files at `paths` (relative to `root`), in the same order.
std::vector<std::string> sha256_of_remote_files(RemoteFiles& files, const std::string& root,
                                                const std::vector<std::string>& paths, std::stop_token stop = {});

}  // namespace k5
