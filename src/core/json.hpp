#pragma once
#include <optional>

#include <nlohmann/json.hpp>

namespace k5 {
// Records keep their field order on the wire, so ordered_json is the default everywhere.
using Json = nlohmann::ordered_json;

// The value, or null when there is none.
template <class T>
Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}
}  // namespace k5
