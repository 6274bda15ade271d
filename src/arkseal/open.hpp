#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k5::arkseal {

// What becomes of a file in the container whose path is already taken in the destination.
enum class ConflictChoice { Overwrite, Skip, Rename };

// The container's file paths (as recorded, "/"-joined) that already exist in the destination, in the
// container's order; nothing is written. Checks the key as decrypt_container does.
std::vector<std::string> find_conflicts(const std::string& container, const std::optional<std::string>& output,
                                        std::string_view recovery_key);

// Restores a container's files and folders with its recovery key, below `output` when given, else
// below the container's folder joined with the sealed root name. Prints "Restoring to {}" on standard
// output. Nothing is created on disk before the header, the key and the manifest have been checked;
// a content stream that ends early is reported as Truncated, never as success.
// A taken path is handled as `choices` says; one not named there is overwritten. A skipped file keeps
// its content, permissions and time; a renamed one is written as "name (n).ext" beside it.
void decrypt_container(const std::string& container, const std::optional<std::string>& output,
                       std::string_view recovery_key, const std::map<std::string, ConflictChoice>& choices = {});

}  // namespace k5::arkseal
