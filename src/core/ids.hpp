#pragma once
#include <string>

namespace k5 {
// A random UUID version 4, lower-case hyphenated.
std::string new_uuid_v4();
}  // namespace k5
