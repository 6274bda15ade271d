#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/folder.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// The folder tree of one profile. Sibling names are unique, a folder is never its own ancestor, and a
// folder with subfolders is not deleted. Every check runs in the same transaction as the write it guards.
// All operations throw AppError.
class FolderManager {
public:
    explicit FolderManager(std::shared_ptr<db::Pool> pool) : pool_(std::move(pool)) {}

    std::vector<Folder> list_all_folders() const;  // by name, byte order
    Folder get_folder_by_id(const std::string& id) const;
    // Every folder below `id`, at any depth; ends on a parent cycle too.
    std::vector<std::string> collect_descendant_folder_ids(const std::string& id) const;

    Folder create_folder(const std::string& name, const std::optional<std::string>& parent_id) const;
    // The folder at `names` from the top level down, in the caller's transaction: each one found by name among
    // its siblings or created. Answers its id.
    std::string folder_path_on(db::Connection& tx, const std::vector<std::string>& names) const;
    void rename_folder(const std::string& id, const std::string& new_name) const;
    // The folder's colour and label (see check_marks); its servers without their own take them.
    void set_marks(const std::string& id, const Marks& marks) const;
    void move_folder(const std::string& id, const std::optional<std::string>& new_parent_id) const;
    // The folder's servers go to `move_servers_to`, else to the folder's parent.
    void delete_folder(const std::string& id, const std::optional<std::string>& move_servers_to) const;
    void move_server_to_folder(const std::string& server_id, const std::optional<std::string>& folder_id) const;
    // Ids of the servers in a folder (and below it when recursive); no folder means the root only.
    std::vector<std::string> get_servers_in_folder(const std::optional<std::string>& folder_id, bool recursive) const;

private:
    std::shared_ptr<db::Pool> pool_;
};

}  // namespace k5
