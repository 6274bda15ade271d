#pragma once
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "inventory/server.hpp"
#include "inventory/ssh_config.hpp"

namespace k5 {

class ServerManager;

struct SshConfigImport {
    std::vector<Server> imported;      // new servers, jump hosts brought along included
    std::vector<std::string> skipped;  // chosen aliases already saved
};

// The saved SSH servers a config's hosts are compared with. A host is saved when a server has its address,
// port, user and key (or the agent), and the same route: no jump host, or one saved that way for its next hop.
class SavedSshServers {
public:
    SavedSshServers(std::vector<Server> servers, std::string local_user);
    // The saved server for `route.hops[from]` reached through the hops after it; none when there is none.
    const Server* find(const SshRoute& route, std::size_t from = 0) const;
    void add(Server server);

private:
    bool same(const Server& s, const SshRoute& route, std::size_t from) const;

    std::string local_user_;
    std::unordered_map<std::string, Server> by_id_;
    std::unordered_map<std::string, std::vector<std::string>> by_address_;  // "host:port user" -> ids
};

// ForwardX11 with ForwardX11Trusted as written: untrusted unless the file says trusted in so many words.
X11Mode x11_mode(const SshConfigHost& host);

// Saves the chosen hosts of `config` into `folder_id` (none: the top level), all in one transaction:
// a key file when the host names an IdentityFile, else the SSH agent; each hop of its ProxyJump route
// becomes (or is matched to) a saved jump host. A host already saved is used as it stands. `local_user` is
// the user name for hosts that set none. Throws AppError NotFound for an alias the file lacks or a folder
// that is not there, InvalidInput for a host that cannot be imported (a ProxyCommand on its way).
SshConfigImport import_ssh_config(const ServerManager& manager, const SshConfig& config,
                                  const std::vector<std::string>& aliases, const std::optional<std::string>& folder_id,
                                  const std::string& local_user);

}  // namespace k5
