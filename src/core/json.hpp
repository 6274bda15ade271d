#pragma once
#include <nlohmann/json.hpp>

namespace k5 {
// Records keep their field order on the wire, so ordered_json is the default everywhere.
using Json = nlohmann::ordered_json;
}  // namespace k5
