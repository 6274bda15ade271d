#pragma once
#include <optional>
#include <string>
#include <vector>

#include "inventory/server.hpp"
#include "inventory/ssh_config.hpp"

namespace k5 {

class ServerManager;

struct SshConfigImport {
    std::vector<Server> imported;      // new servers, jump hosts brought along included
    std::vector<std::string> skipped;  // chosen aliases already saved (same host, port and user)
};

// Saves the chosen hosts of `config` into `folder_id` (none: the top level), all in one transaction:
// a key file when the host names an IdentityFile, else the SSH agent. A ProxyJump hop becomes the saved
// jump host: a Host of the file by that name, else a server for "[user@]host[:port]". A host already saved
// (same host, port and user, SSH) is not saved twice; it is used as it stands. `local_user` is the user
// name for hosts that set none. Throws AppError NotFound for an alias the file lacks.
SshConfigImport import_ssh_config(const ServerManager& manager, const SshConfig& config,
                                  const std::vector<std::string>& aliases, const std::optional<std::string>& folder_id,
                                  const std::string& local_user);

// True when a saved SSH server has this host, port and user.
bool ssh_host_saved(const std::vector<Server>& saved, const SshConfigHost& host, const std::string& local_user);

}  // namespace k5
