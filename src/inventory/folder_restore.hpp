#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// Brings the folder tree of a full backup back into a profile, on `tx` (a transaction the caller holds).
// Parents come before their children. A folder whose id exists already is that folder; a folder whose name
// a sibling carries already is merged into that sibling; any other is created under its own id. A folder
// whose parent cannot be restored goes to the root. Elements that are not folder records, and folders the
// database refuses, are named in a line on standard error.
// Answers the backup's folder ids mapped to the folders that now stand for them.
std::map<std::string, std::string> restore_folder_tree(db::Connection& tx, const std::vector<Json>& folders);

}  // namespace k5
