#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace k5 {
// Records keep their field order on the wire, so ordered_json is the default everywhere.
using Json = nlohmann::ordered_json;

// The value, or null when there is none.
template <class T>
Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// The value as JSON text (compact unless `indent` is given); bytes that are not UTF-8 come out as U+FFFD
// instead of failing.
inline std::string json_text(const Json& value, int indent = -1) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}
}  // namespace k5
