#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace k5::arkseal {

// True when the text holds "*", "?" or "[" and is therefore taken as a pattern.
bool is_glob_pattern(std::string_view text);

// Every existing path the pattern matches, each folder's names in sorted order. Wildcards match names that
// begin with "." (but never "." or ".." themselves); "**" as a whole component matches any depth of
// folders; folders that cannot be read are skipped. Other "Invalid glob pattern: {}" for a bad pattern.
std::vector<std::string> expand_glob(const std::string& pattern);

}  // namespace k5::arkseal
