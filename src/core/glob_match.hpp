#pragma once
#include <string_view>

namespace k5 {

// OpenSSH's pattern match (ssh_config Host lines, known_hosts host fields): "*" any run of characters,
// "?" any one; everything else compares exactly.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace k5
