#pragma once
#include <string>

namespace k5 {
// Writes one diagnostic line to standard output, whole, even when several threads log at once.
void log_line(const std::string& line);
}  // namespace k5
