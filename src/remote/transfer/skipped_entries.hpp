#pragma once
// What a folder transfer passes over, and the checks that decide it on the local side (SFTP and FTP alike).
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace k5 {

struct SkippedEntry {
    std::string path;
    std::string reason;
};

// "3 entries skipped: a (reason); b (reason); c (reason)", the first ten named; empty when none was.
std::string skipped_summary(const std::vector<SkippedEntry>& skipped);
// A folder transfer's answer: {"skipped": [{path, reason}], "summary": text or null}.
Json skipped_json(const std::vector<SkippedEntry>& skipped);

bool has_line_break(const std::string& name);
// True when `path` (canonical) is `root` (canonical) or inside it.
bool path_inside(const std::string& path, const std::string& root);
// The canonical form of a local path; the path itself when it has none.
std::string local_canonical(const std::string& path);
// Why a local link is not followed: it leads nowhere, round in a loop, or outside `root` (canonical).
std::optional<std::string> local_link_refusal(const std::string& path, const std::string& root);
// Why a local entry that is no directory is not copied; none when it is a regular file that opens.
std::optional<std::string> local_file_refusal(const std::string& path, const struct stat& st);

}  // namespace k5
