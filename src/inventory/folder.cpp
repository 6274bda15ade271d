/*
 * Builds a folder's JSON record, with parentId through or_null and the folder's marks added by
 * write_marks.
 */
#include "inventory/folder.hpp"

namespace k5 {

Json to_json(const Folder& f) {
    Json j = Json::object();
    j["id"] = f.id;
    j["name"] = f.name;
    j["parentId"] = or_null(f.parent_id);
    j["createdAt"] = f.created_at;
    j["updatedAt"] = f.updated_at;
    write_marks(j, f.marks);
    return j;
}

}  // namespace k5
