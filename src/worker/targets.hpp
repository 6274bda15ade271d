#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "worker/run_request.hpp"

namespace k5 {
class FolderManager;
class ServerManager;
}  // namespace k5

namespace k5::worker {

// A server a run is for, and why the run cannot reach it (empty when it can).
struct Target {
    std::string server_id;
    std::string name;
    std::string host;
    std::uint16_t port = 0;
    std::string unreachable;
    std::optional<std::string> label;  // its own, else the nearest folder's above it
};

// Why a server's login cannot go ahead (see SSHManager::login_obstacle); empty when it can.
using LoginObstacle = std::function<std::string(const std::string& server_id)>;

// The selection's servers, each once, by name. Named unreachable before a run: servers spoken to over FTP
// only, and those `obstacle` names (credentials that cannot be read or are missing, a locked key file).
// AppError NotFound for a server or folder that is not saved; InvalidInput for an empty selection.
std::vector<Target> resolve_targets(const ServerManager& servers, const FolderManager& folders,
                                    const TargetSelection& selection, const LoginObstacle& obstacle);

}  // namespace k5::worker
