/*
 * Rebuilds a backup's folder tree inside a transaction the caller holds. read_folder turns each
 * JSON element into a BackupFolder, and place finds or inserts the row that stands for it.
 * restore_folder_tree orders the work so that each parent is placed before its children, and logs
 * every skipped or relocated folder with kTag. The returned map holds only the folders that were
 * placed.
 */
#include "inventory/folder_restore.hpp"

#include <optional>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "inventory/marks.hpp"

namespace k5 {

namespace {

const char* const kTag = "[FolderManager::restore_folder_tree] ";

struct BackupFolder {
    std::string id;
    std::string name;
    std::optional<std::string> parent_id;
    Marks marks;
};

// An element is rejected without a string id and name, or with a parentId that is neither null nor
// a string. Empty mark strings count as unset.
std::optional<BackupFolder> read_folder(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    auto id = v.find("id");
    auto name = v.find("name");
    if (id == v.end() || !id->is_string() || name == v.end() || !name->is_string()) return std::nullopt;
    // Marks start empty, and only the loop below fills them.
    BackupFolder f{id->get<std::string>(), name->get<std::string>(), std::nullopt};
    if (auto parent = v.find("parentId"); parent != v.end() && !parent->is_null()) {
        if (!parent->is_string()) return std::nullopt;
        f.parent_id = parent->get<std::string>();
    }
    // Marks the app would refuse are left behind; the folder comes back all the same.
    for (auto [key, mark] : {std::pair{"color", &f.marks.color}, std::pair{"label", &f.marks.label},
                             std::pair{"terminalScheme", &f.marks.terminal_scheme}})
        if (auto m = v.find(key); m != v.end() && m->is_string() && !m->get<std::string>().empty())
            *mark = m->get<std::string>();
    // check_marks judges the marks together, so one refused mark clears all three.
    try {
        check_marks(f.marks);
    } catch (const AppError&) {
        f.marks = {};
    }
    return f;
}

bool folder_exists(db::Connection& tx, const std::string& id) {
    return tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE id = ?", id) > 0;
}

// The folder that stands for `f` under `parent` (the root when none): found or created; none when refused.
std::optional<std::string> place(db::Connection& tx, const BackupFolder& f, const std::optional<std::string>& parent) {
    // A match by id comes before a match by name, so an existing id is reused even under another
    // parent or name.
    if (folder_exists(tx, f.id)) return f.id;
    // There are two query forms because parent_id = NULL matches no row.
    auto sibling = parent
                       ? tx.query_optional("SELECT id FROM folders WHERE name = ? AND parent_id = ?", f.name, *parent)
                       : tx.query_optional("SELECT id FROM folders WHERE name = ? AND parent_id IS NULL", f.name);
    if (sibling) return sibling->get<std::string>("id");
    try {
        tx.execute("INSERT INTO folders (id, name, parent_id, color, label, terminal_scheme) VALUES (?, ?, ?, ?, ?, ?)",
                   f.id, f.name, parent, f.marks.color, f.marks.label, f.marks.terminal_scheme);
        return f.id;
    } catch (const db::SqlError& e) {
        // Only constraint failures become a log line and an unplaced folder; any other SQL error
        // propagates to the caller.
        if (!e.is_constraint()) throw;
        log_err("⚠️  " + std::string(kTag) + "Folder '" + f.name + "' not restored: " + e.display());
        return std::nullopt;
    }
}

}  // namespace

std::map<std::string, std::string> restore_folder_tree(db::Connection& tx, const std::vector<Json>& folders) {
    // by_id keeps the first record for each id, and `order` keeps file order for starting the
    // walks.
    std::map<std::string, BackupFolder> by_id;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        auto f = read_folder(folders[i]);
        if (!f) {
            log_err("⚠️  " + std::string(kTag) + "Folder entry " + std::to_string(i + 1) +
                    " skipped: not a folder record");
            continue;
        }
        if (by_id.count(f->id)) {
            log_err("⚠️  " + std::string(kTag) + "Folder '" + f->name + "' skipped: its id " + f->id +
                    " appears twice");
            continue;
        }
        order.push_back(f->id);
        by_id.emplace(f->id, std::move(*f));
    }

    // Pending is the first enumerator, so a map entry made by state[id] on first lookup starts as
    // Pending.
    enum class State { Pending, Visiting, Done };
    std::map<std::string, State> state;
    std::map<std::string, std::string> restored;

    // Depth first with an explicit stack, so a deep tree cannot exhaust the call stack.
    for (const auto& start : order) {
        std::vector<std::string> stack{start};
        while (!stack.empty()) {
            const std::string id = stack.back();
            // A std::map reference stays valid when state[*f.parent_id] inserts another key, so st
            // can still be set after that lookup.
            State& st = state[id];
            if (st == State::Done) {
                stack.pop_back();
                continue;
            }
            const BackupFolder& f = by_id.at(id);
            std::optional<std::string> parent;
            if (f.parent_id) {
                if (by_id.count(*f.parent_id)) {
                    State& pst = state[*f.parent_id];
                    // The child is marked Visiting and stays on the stack under its parent, and it
                    // is looked at again once the parent is placed and popped.
                    if (pst == State::Pending) {
                        st = State::Visiting;
                        stack.push_back(*f.parent_id);
                        continue;
                    }
                    // A parent still Visiting means the backup's parentIds form a cycle. For
                    // example, with A under B and B under A, starting from A pushes B; B sees A
                    // Visiting and goes to the root, and A is then placed under B.
                    if (pst == State::Done && restored.count(*f.parent_id)) {
                        parent = restored.at(*f.parent_id);
                    } else {
                        log_err("⚠️  " + std::string(kTag) + "Folder '" + f.name +
                                "' restored at the root: its parent could not be restored");
                    }
                } else if (folder_exists(tx, *f.parent_id)) {
                    parent = f.parent_id;
                } else {
                    log_err("⚠️  " + std::string(kTag) + "Folder '" + f.name +
                            "' restored at the root: its parent " + *f.parent_id + " is not in the backup");
                }
            }
            // A refused folder is still marked Done so it is not tried again, and its children
            // then go to the root.
            if (auto placed = place(tx, f, parent)) restored.emplace(id, *placed);
            st = State::Done;
            stack.pop_back();
        }
    }
    return restored;
}

}  // namespace k5
