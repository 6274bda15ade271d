/*
 * Matches the hosts of a parsed OpenSSH config against the saved servers and creates the missing
 * ones, jump hosts included. SavedSshServers indexes saved "ssh" servers by id and by a "host:port
 * user" key. find looks up a hop's key, and same then checks its login kind and, recursively, the
 * whole chain of jump servers behind it. import_ssh_config loads every server inside one database
 * transaction. For each chosen alias it walks the route from its last hop back to the host itself,
 * reusing a matching saved server or creating one. Each new server is added to the index so later
 * aliases can share it.
 */
#include "inventory/ssh_config_import.hpp"

#include <unordered_set>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/user_ssh_files.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

namespace {

// Lowercases only the first host.size() characters, the host part. So ("Web.Example", 22, "Root")
// gives "web.example:22 Root": the host compares in any case, the user exactly.
std::string address_key(const std::string& host, std::uint16_t port, const std::string& user) {
    std::string key = host + ":" + std::to_string(port) + " " + user;
    for (std::size_t i = 0; i < host.size(); ++i)
        key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
    return key;
}

}  // namespace

SavedSshServers::SavedSshServers(std::vector<Server> servers, std::string local_user)
    : local_user_(std::move(local_user)) {
    for (auto& s : servers) add(std::move(s));
}

void SavedSshServers::add(Server server) {
    // Only "ssh" servers are indexed, so other servers can neither be found nor followed as jump
    // servers.
    if (server.protocol != "ssh") return;
    by_address_[address_key(server.host, server.port, server.username)].push_back(server.id);
    // The id is copied before the emplace because `server` is moved in the same call.
    std::string id = server.id;
    by_id_.emplace(std::move(id), std::move(server));
}

bool SavedSshServers::same(const Server& s, const SshRoute& route, std::size_t from) const {
    const SshConfigHost& h = route.hops[from];
    // With an IdentityFile the saved server must be a key-file login whose home-expanded path
    // equals it exactly; without one it must be an agent login.
    if (h.identity_file) {
        if (s.auth_type != AuthType::KeyFile || !s.login.key_path ||
            expand_home(*s.login.key_path).string() != *h.identity_file)
            return false;
    } else if (s.auth_type != AuthType::Agent) {
        return false;
    }
    // The last hop must have no jump server. Any other hop needs a saved jump server at the next
    // hop's address that itself matches recursively, so the whole chain is compared.
    if (from + 1 == route.hops.size()) return !s.login.jump_server_id;
    if (!s.login.jump_server_id) return false;
    auto via = by_id_.find(*s.login.jump_server_id);
    return via != by_id_.end() &&
           address_key(via->second.host, via->second.port, via->second.username) ==
               address_key(route.hops[from + 1].host_name, route.hops[from + 1].port,
                           route.hops[from + 1].user.value_or(local_user_)) &&
           same(via->second, route, from + 1);
}

const Server* SavedSshServers::find(const SshRoute& route, std::size_t from) const {
    const SshConfigHost& h = route.hops[from];
    // A hop with no User is keyed under local_user_, the same user create saves it with.
    auto it = by_address_.find(address_key(h.host_name, h.port, h.user.value_or(local_user_)));
    if (it == by_address_.end()) return nullptr;
    // The first matching candidate wins. The pointer stays valid across later add calls, because
    // unordered_map insertion keeps references to its elements.
    for (const auto& id : it->second)
        if (const Server& s = by_id_.at(id); same(s, route, from)) return &s;
    return nullptr;
}

X11Mode x11_mode(const SshConfigHost& h) {
    if (!h.forward_x11) return X11Mode::Off;
    return h.forward_x11_trusted ? X11Mode::Trusted : X11Mode::Untrusted;
}

namespace {

Server create(const ServerManager& manager, db::Connection& tx, const SshConfigHost& h, const std::string& user,
              const std::optional<std::string>& folder_id, const std::optional<std::string>& jump) {
    ServerInput in;
    in.name = h.alias;
    in.host = h.host_name;
    in.port = h.port;
    in.username = user;
    in.protocol = "ssh";
    in.folder_id = folder_id;
    in.auth_type = h.identity_file ? AuthType::KeyFile : AuthType::Agent;
    in.login.key_path = h.identity_file;
    if (h.server_alive_interval) in.login.keep_alive_interval = *h.server_alive_interval;
    in.login.jump_server_id = jump;
    in.login.agent_forwarding = h.forward_agent;
    in.login.x11_forwarding = x11_mode(h);
    return manager.create_server_on(tx, in);
}

}  // namespace

SshConfigImport import_ssh_config(const ServerManager& manager, const SshConfig& config,
                                  const std::vector<std::string>& aliases, const std::optional<std::string>& folder_id,
                                  const std::string& local_user) {
    std::unordered_map<std::string, const SshConfigHost*> hosts;
    // If the config repeats an alias, emplace keeps the first host.
    for (const auto& h : config.hosts) hosts.emplace(h.alias, &h);
    SshConfigImport result;
    manager.pool()->transaction([&](db::Connection& tx) {
        if (folder_id && tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE id = ?", *folder_id) == 0)
            throw AppError::not_found("Folder not found: " + echoed(*folder_id));
        std::vector<Server> servers;
        for (const auto& row : tx.query("SELECT * FROM servers")) servers.push_back(server_row_from(row).into_server());
        SavedSshServers saved(std::move(servers), local_user);
        std::unordered_set<std::string> done;
        for (const auto& alias : aliases) {
            auto it = hosts.find(alias);
            if (it == hosts.end()) throw AppError::not_found("Host not found in the SSH config: " + echoed(alias));
            // An alias chosen twice is handled once, and the repeat is not listed as skipped.
            if (!done.insert(alias).second) continue;
            SshRoute route = ssh_route(config, *it->second);
            if (route.refusal) throw AppError::invalid_input(echoed(alias) + " is not imported: " + *route.refusal);
            // From the outermost jump host in: each hop is the saved one reached the same way, or a new one.
            std::optional<std::string> jump;
            // i counts down from size-1 to 0. The last hop is saved with no jump, and each found
            // or created hop's id becomes the jump of the hop before it. With 3 hops: hops[2] has
            // no jump, hops[1] goes via hops[2], hops[0] via hops[1].
            for (std::size_t i = route.hops.size(); i-- > 0;) {
                if (const Server* s = saved.find(route, i)) {
                    jump = s->id;
                    // Only the chosen host itself is reported as skipped; reused jump hosts are
                    // not listed.
                    if (i == 0) result.skipped.push_back(alias);
                    continue;
                }
                const SshConfigHost& hop = route.hops[i];
                Server s = create(manager, tx, hop, hop.user.value_or(local_user), folder_id, jump);
                jump = s.id;
                result.imported.push_back(s);
                // Indexing the new server lets later aliases that share this jump host find it
                // instead of creating another.
                saved.add(std::move(s));
            }
        }
    });
    return result;
}

}  // namespace k5
