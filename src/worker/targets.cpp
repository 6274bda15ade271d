#include "worker/targets.hpp"

#include <algorithm>
#include <set>

#include "core/app_error.hpp"
#include "inventory/folder_manager.hpp"
#include "inventory/server_manager.hpp"

namespace k5::worker {

namespace {

std::set<std::string> chosen_server_ids(const FolderManager& folders, const TargetSelection& selection) {
    std::set<std::string> ids(selection.server_ids.begin(), selection.server_ids.end());
    for (const auto& folder : selection.folder_ids) {
        folders.get_folder_by_id(folder);  // NotFound for a folder that is gone
        for (auto& id : folders.get_servers_in_folder(folder, true)) ids.insert(std::move(id));
    }
    return ids;
}

}  // namespace

std::vector<Target> resolve_targets(const ServerManager& servers, const FolderManager& folders,
                                    const TargetSelection& selection, const LoginObstacle& obstacle) {
    const auto ids = chosen_server_ids(folders, selection);
    if (ids.empty()) throw AppError::invalid_input("Choose at least one server or a folder with servers");
    std::vector<Target> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        Server server = servers.get_server(id);
        Target t{server.id, server.name, server.host, server.port, {}};
        if (server.protocol != "ssh")
            t.unreachable = "spoken to over " + server.protocol + " only, not SSH";
        else if (obstacle)
            t.unreachable = obstacle(id);
        out.push_back(std::move(t));
    }
    std::stable_sort(out.begin(), out.end(), [](const Target& a, const Target& b) { return a.name < b.name; });
    return out;
}

}  // namespace k5::worker
