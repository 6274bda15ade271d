#pragma once
#include <string>
#include <vector>

#include "core/json.hpp"

namespace k5::sync {

// Appends the value's compact JSON text, the same text json_text gives. Records are mostly plain ASCII
// strings, written here without the per-character UTF-8 checks of the library's writer (which still
// writes every string that needs escaping or holds other bytes): a first sync writes every record twice.
void append_json(std::string& out, const Json& value);
void append_json(std::string& out, const std::string& text);
void append_json(std::string& out, const std::vector<std::string>& texts);

}  // namespace k5::sync
