/*
 * Keeps one profile's folder tree in the folders table and each server's place in it in the
 * servers table. The anonymous helpers answer existence, sibling-name counts, row decoding and a
 * descendant walk on whatever connection is passed. A FolderManager method either borrows a pooled
 * connection for its statements or runs its checks and writes inside one pool transaction. A
 * missing folder raises not_found and a broken rule raises validation.
 */
#include "inventory/folder_manager.hpp"

#include <algorithm>
#include <set>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"

namespace k5 {

namespace {

// kNameTakenHere serves create and rename, and kNameTakenAtTarget serves move, where the clash is
// in the new parent.
const char* const kNameTakenHere = "A folder with this name already exists in this location";
const char* const kNameTakenAtTarget = "A folder with this name already exists in the target location";

bool folder_exists(db::Connection& c, const std::string& id) {
    return c.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE id = ?", id) > 0;
}

// Siblings under `parent` (the root when none) named `name`, the folder `except` not counted.
std::int64_t siblings_named(db::Connection& c, const std::string& name, const std::optional<std::string>& parent,
                            const std::optional<std::string>& except) {
    // There are separate forms for the root because parent_id = NULL never matches a row in SQL,
    // so the root needs IS NULL.
    if (parent) {
        if (except)
            return c.query_scalar<std::int64_t>(
                "SELECT COUNT(*) FROM folders WHERE name = ? AND parent_id = ? AND id != ?", name, *parent, *except);
        return c.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE name = ? AND parent_id = ?", name,
                                            *parent);
    }
    if (except)
        return c.query_scalar<std::int64_t>(
            "SELECT COUNT(*) FROM folders WHERE name = ? AND parent_id IS NULL AND id != ?", name, *except);
    return c.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE name = ? AND parent_id IS NULL", name);
}

// The values follow Folder's member order, and the marks come from marks_of_row on the same row.
Folder folder_from_row(const db::Row& row) {
    return {row.get<std::string>("id"),
            row.get<std::string>("name"),
            row.get<std::optional<std::string>>("parent_id"),
            row.get<std::string>("created_at"),
            row.get<std::string>("updated_at"),
            marks_of_row(row)};
}

std::optional<Folder> find_folder(db::Connection& c, const std::string& id) {
    auto row = c.query_optional("SELECT * FROM folders WHERE id = ?", id);
    if (!row) return std::nullopt;
    return folder_from_row(*row);
}

// Iterative depth-first walk that lists descendants in discovery order, without `id` itself. For
// example, A with children B and C, and B with child D: popping A gives B, C; popping C adds
// nothing; popping B adds D, so the result is B, C, D.
std::vector<std::string> descendant_folder_ids(db::Connection& c, const std::string& id) {
    std::vector<std::string> result;
    // Seeding `seen` with `id` keeps `id` out of the result even when a cycle leads back to it.
    std::set<std::string> seen{id};
    std::vector<std::string> stack{id};
    while (!stack.empty()) {
        std::string current = std::move(stack.back());
        stack.pop_back();
        for (const auto& row : c.query("SELECT id FROM folders WHERE parent_id = ?", current)) {
            auto child = row.get<std::string>("id");
            // Visit each folder once, so a parent cycle already in the table still ends the walk.
            if (!seen.insert(child).second) continue;
            result.push_back(child);
            stack.push_back(std::move(child));
        }
    }
    return result;
}

Folder require_folder(db::Connection& c, const std::string& id) {
    // The found folder is moved out of the optional rather than copied.
    if (auto f = find_folder(c, id)) return std::move(*f);
    throw AppError::not_found("Folder not found: " + echoed(id));
}

}  // namespace

std::vector<Folder> FolderManager::list_all_folders() const {
    std::vector<Folder> out;
    for (const auto& row : pool_->query("SELECT * FROM folders ORDER BY name")) out.push_back(folder_from_row(row));
    return out;
}

Folder FolderManager::get_folder_by_id(const std::string& id) const { return require_folder(*pool_->acquire(), id); }

std::vector<std::string> FolderManager::collect_descendant_folder_ids(const std::string& id) const {
    return descendant_folder_ids(*pool_->acquire(), id);
}

Folder FolderManager::create_folder(const std::string& name, const std::optional<std::string>& parent_id) const {
    // The insert sets only id, name and parent_id. Reading the row back gives the caller the
    // timestamps and marks as the table holds them.
    const std::string id = new_uuid_v4();
    return pool_->transaction([&](db::Connection& tx) {
        if (parent_id && !folder_exists(tx, *parent_id))
            throw AppError::not_found("Parent folder not found: " + echoed(*parent_id));
        // The parent is checked first, so a missing parent reports not_found before any name
        // clash.
        if (siblings_named(tx, name, parent_id, std::nullopt) > 0) throw AppError::validation(kNameTakenHere);
        tx.execute("INSERT INTO folders (id, name, parent_id) VALUES (?, ?, ?)", id, name, parent_id);
        return require_folder(tx, id);
    });
}

std::string FolderManager::folder_path_on(db::Connection& tx, const std::vector<std::string>& names) const {
    std::optional<std::string> parent;
    for (const auto& name : names) {
        // Unlike =, IS also matches when both sides are NULL, so one query serves the top level
        // and every level below it.
        auto rows = tx.query("SELECT id FROM folders WHERE name = ? AND parent_id IS ?", name, parent);
        // When several siblings share the name, the first row returned is used.
        std::string id = rows.empty() ? new_uuid_v4() : rows.front().get<std::string>("id");
        if (rows.empty()) tx.execute("INSERT INTO folders (id, name, parent_id) VALUES (?, ?, ?)", id, name, parent);
        parent = id;
    }
    // For example, names Work, Prod finds or creates Work at the top, then Prod under it, and
    // answers Prod's id. An empty list leaves parent unset and answers an empty string.
    return parent.value_or("");
}

void FolderManager::set_marks(const std::string& id, const Marks& marks) const {
    // Marks are validated before the update, so refused marks never reach the table. Zero affected
    // rows means no folder has that id.
    check_marks(marks);
    if (pool_
            ->execute("UPDATE folders SET color = ?, label = ?, terminal_scheme = ?, updated_at = CURRENT_TIMESTAMP "
                      "WHERE id = ?",
                      marks.color, marks.label, marks.terminal_scheme, id)
            .rows_affected == 0)
        throw AppError::not_found("Folder not found: " + echoed(id));
}

void FolderManager::rename_folder(const std::string& id, const std::string& new_name) const {
    pool_->transaction([&](db::Connection& tx) {
        Folder folder = require_folder(tx, id);
        // The folder itself is excluded from the count, so renaming it to its current name passes.
        if (siblings_named(tx, new_name, folder.parent_id, id) > 0) throw AppError::validation(kNameTakenHere);
        tx.execute("UPDATE folders SET name = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?", new_name, id);
    });
}

void FolderManager::move_folder(const std::string& id, const std::optional<std::string>& new_parent_id) const {
    pool_->transaction([&](db::Connection& tx) {
        // Moving to the root needs no cycle check. For a target, the walk from `id` rejects both
        // the folder itself and any folder below it.
        if (new_parent_id) {
            if (!folder_exists(tx, *new_parent_id))
                throw AppError::not_found("Parent folder not found: " + echoed(*new_parent_id));
            auto below = descendant_folder_ids(tx, id);
            if (*new_parent_id == id || std::find(below.begin(), below.end(), *new_parent_id) != below.end())
                throw AppError::validation("Cannot move folder into its own subfolder");
        }
        // For a missing `id`, the walk above finds nothing, and the not_found comes from here.
        Folder folder = require_folder(tx, id);
        // The count uses the target parent and leaves out the folder itself, so moving within the
        // same parent never clashes with its own name.
        if (siblings_named(tx, folder.name, new_parent_id, id) > 0) throw AppError::validation(kNameTakenAtTarget);
        tx.execute("UPDATE folders SET parent_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?", new_parent_id, id);
    });
}

void FolderManager::delete_folder(const std::string& id, const std::optional<std::string>& move_servers_to) const {
    // One transaction: the servers' move is undone when the delete fails.
    pool_->transaction([&](db::Connection& tx) {
        // Subfolders block the delete before anything is written.
        if (tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE parent_id = ?", id) > 0)
            throw AppError::validation("Cannot delete folder with subfolders. Please delete or move subfolders first.");
        // With no target given, require_folder supplies the parent and raises not_found for a
        // missing folder. With a target, a missing folder shows up instead as zero deleted rows
        // below.
        std::optional<std::string> destination = move_servers_to ? move_servers_to : require_folder(tx, id).parent_id;
        // An empty destination, meaning the parent of a top-level folder, sets the servers'
        // folder_id to NULL, the root.
        tx.execute("UPDATE servers SET folder_id = ? WHERE folder_id = ?", destination, id);
        if (tx.execute("DELETE FROM folders WHERE id = ?", id).rows_affected == 0)
            throw AppError::not_found("Folder not found: " + echoed(id));
    });
}

void FolderManager::move_server_to_folder(const std::string& server_id,
                                          const std::optional<std::string>& folder_id) const {
    // The existence check and the update share one connection outside any transaction. An unknown
    // server_id updates no row and raises nothing.
    auto c = pool_->acquire();
    if (folder_id && !folder_exists(*c, *folder_id))
        throw AppError::not_found("Folder not found: " + echoed(*folder_id));
    c->execute("UPDATE servers SET folder_id = ? WHERE id = ?", folder_id, server_id);
}

std::vector<std::string> FolderManager::get_servers_in_folder(const std::optional<std::string>& folder_id,
                                                              bool recursive) const {
    auto c = pool_->acquire();
    std::vector<db::Row> rows;
    // With no folder, only the top-level servers are listed, whatever `recursive` says.
    if (!folder_id) {
        rows = c->query("SELECT id FROM servers WHERE folder_id IS NULL");
    } else if (!recursive) {
        rows = c->query("SELECT id FROM servers WHERE folder_id = ?", *folder_id);
    } else {
        // The folder itself is appended after its descendants, so the IN list always holds at
        // least one id.
        std::vector<std::string> ids = descendant_folder_ids(*c, *folder_id);
        ids.push_back(*folder_id);
        std::string placeholders;
        std::vector<db::Param> params;
        for (const auto& fid : ids) {
            // For example, folder A with one subfolder B builds "?,?", bound to B then A.
            placeholders += placeholders.empty() ? "?" : ",?";
            params.push_back(db::to_param(fid));
        }
        rows = c->query_params("SELECT id FROM servers WHERE folder_id IN (" + placeholders + ")", params);
    }
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.get<std::string>("id"));
    return out;
}

}  // namespace k5
