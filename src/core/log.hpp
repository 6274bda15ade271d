#pragma once
#include <string_view>

namespace k5 {

// Diagnostic lines. Each call writes its text and a newline in one piece and flushes, under one lock,
// so lines from concurrent threads never mix. Never pass a secret.
void log_out(std::string_view line);  // standard output
void log_err(std::string_view line);  // standard error

}  // namespace k5
