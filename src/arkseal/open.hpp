#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace k5::arkseal {

// Restores a container's files and folders with its recovery key, below `output` when given, else
// below the container's folder joined with the sealed root name. Prints "Restoring to {}" on standard
// output. Nothing is created on disk before the header, the key and the manifest have been checked;
// a content stream that ends early is reported as Truncated, never as success.
void decrypt_container(const std::string& container, const std::optional<std::string>& output,
                       std::string_view recovery_key);

}  // namespace k5::arkseal
