#pragma once
// A remote directory listed by a command on an exec channel, for servers without SFTP: GNU find's
// -printf where the server has it, else the shell's own glob with `stat -c` (BusyBox); both end entries with
// NUL, so every name reads back exactly, line feeds included. Without either, POSIX `ls -la` in the C locale
// (one entry a line: a name with a line feed cannot be read and is refused; times to the minute).
#include <string>
#include <string_view>
#include <vector>

#include "remote/transfer/remote_files.hpp"

namespace k5 {

// The script (for shell_script_line, the directory as "$1"): its first line says which form follows,
// "F", "S" or "P".
const std::string& listing_script();

// The entries of `dir` from the script's output. Throws AppError SSH "Failed to read directory: ..." for
// output it cannot read.
std::vector<RemoteNode> parse_listing(std::string_view output, const std::string& dir);

// `dir` and `name` joined by one "/".
std::string remote_child(const std::string& dir, const std::string& name);

}  // namespace k5
