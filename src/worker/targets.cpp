/*
 * Turns a target selection into the concrete servers a run is for. resolve_targets first works out
 * each saved server's shown label from the folder tree. chosen_server_ids then joins direct ids,
 * folder contents and label matches into one set. Each chosen server becomes a Target, marked
 * unreachable when it is not spoken to over SSH or when the obstacle callback gives a reason.
 */
#include "worker/targets.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "core/app_error.hpp"
#include "inventory/folder.hpp"
#include "inventory/folder_manager.hpp"
#include "inventory/server_manager.hpp"

namespace k5::worker {

namespace {

std::string lowered(std::string text) {
    // The byte goes through unsigned char so that tolower receives a valid value for bytes above
    // 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The label a server shows: its own, else the nearest folder's above it (a loop of folders ends the walk).
std::optional<std::string> label_of(const Server& server, const std::map<std::string, Folder>& folders) {
    if (server.marks.label) return server.marks.label;
    std::set<std::string> seen;
    // The walk stops at a folder id it has already met, at a parent that is not among the folders,
    // or at a folder with no parent.
    for (auto id = server.folder_id; id && seen.insert(*id).second;) {
        auto it = folders.find(*id);
        if (it == folders.end()) break;
        if (it->second.marks.label) return it->second.marks.label;
        id = it->second.parent_id;
    }
    return std::nullopt;
}

std::set<std::string> chosen_server_ids(const FolderManager& folders, const TargetSelection& selection,
                                        const std::map<std::string, std::optional<std::string>>& labels) {
    std::set<std::string> ids(selection.server_ids.begin(), selection.server_ids.end());
    for (const auto& folder : selection.folder_ids) {
        folders.get_folder_by_id(folder);  // NotFound for a folder that is gone
        for (auto& id : folders.get_servers_in_folder(folder, true)) ids.insert(std::move(id));
    }
    std::set<std::string> wanted;
    for (const auto& label : selection.labels) wanted.insert(lowered(label));
    // Labels match regardless of case because both sides are lowered: a selection of "Prod" takes
    // a server labelled "PROD".
    for (const auto& [id, label] : labels)
        if (label && wanted.count(lowered(*label))) ids.insert(id);
    return ids;
}

}  // namespace

std::vector<Target> resolve_targets(const ServerManager& servers, const FolderManager& folders,
                                    const TargetSelection& selection, const LoginObstacle& obstacle) {
    std::map<std::string, Folder> by_id;
    for (auto& f : folders.list_all_folders()) by_id.emplace(f.id, std::move(f));
    std::map<std::string, std::optional<std::string>> labels;
    for (const auto& server : servers.list_servers()) labels.emplace(server.id, label_of(server, by_id));
    const auto ids = chosen_server_ids(folders, selection, labels);
    if (ids.empty()) throw AppError::invalid_input("Choose at least one server, a folder with servers or a label");
    std::vector<Target> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        // A chosen id that is not saved fails here, since up to this point only folders were
        // looked up.
        Server server = servers.get_server(id);
        auto label = labels.find(id);
        Target t{server.id,   server.name, server.host,
                 server.port, {},          label == labels.end() ? std::nullopt : label->second};
        if (server.protocol != "ssh")
            t.unreachable = "spoken to over " + server.protocol + " only, not SSH";
        else if (obstacle)
            t.unreachable = obstacle(id);
        out.push_back(std::move(t));
    }
    // The set is already ordered by id, and the stable sort keeps that order among servers that
    // share a name.
    std::stable_sort(out.begin(), out.end(), [](const Target& a, const Target& b) { return a.name < b.name; });
    return out;
}

}  // namespace k5::worker
