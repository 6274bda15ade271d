#pragma once
#include <optional>
#include <string>

#include "core/json.hpp"
#include "inventory/marks.hpp"

namespace k5 {

// A node of the server folder tree; a null parent is the root.
struct Folder {
    std::string id;
    std::string name;
    std::optional<std::string> parent_id;
    std::string created_at;
    std::string updated_at;
    Marks marks;
};

// Record form for the page: id, name, parentId, createdAt, updatedAt, color, label.
Json to_json(const Folder& f);

}  // namespace k5
