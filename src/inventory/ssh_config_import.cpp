#include "inventory/ssh_config_import.hpp"

#include <map>
#include <set>

#include "core/app_error.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

namespace {

constexpr int kMaxDepth = 8;

bool same_host(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const Server* find_saved(const std::vector<Server>& saved, const std::string& host, std::uint16_t port,
                         const std::string& user) {
    for (const auto& s : saved)
        if (s.protocol == "ssh" && same_host(s.host, host) && s.port == port && s.username == user) return &s;
    return nullptr;
}

class Importer {
public:
    Importer(const ServerManager& manager, db::Connection& tx, const SshConfig& config,
             const std::optional<std::string>& folder_id, const std::string& local_user)
        : manager_(manager), tx_(tx), config_(config), folder_id_(folder_id), local_user_(local_user) {
        for (const auto& row : tx.query("SELECT * FROM servers")) saved_.push_back(server_row_from(row).into_server());
    }

    const SshConfigHost* lookup(const std::string& alias) const {
        for (const auto& h : config_.hosts)
            if (same_host(h.alias, alias)) return &h;
        return nullptr;
    }

    // The id of the saved server for `h` (existing or new), with its jump hosts before it.
    std::string ensure(const SshConfigHost& h, int depth, bool& existed) {
        if (depth > kMaxDepth)
            throw AppError::invalid_input("ProxyJump of " + h.alias + " leads too deep or in a circle");
        const std::string user = h.user.value_or(local_user_);
        if (const Server* s = find_saved(saved_, h.host_name, h.port, user)) {
            existed = true;
            return s->id;
        }
        existed = false;
        std::optional<std::string> jump;
        if (h.proxy_jump) {
            for (const auto& hop : split_proxy_jump(*h.proxy_jump)) {
                SshConfigHost via;
                const SshConfigHost* named = lookup(hop.host);
                if (named) {
                    via = *named;
                    if (jump) via.proxy_jump.reset();  // a later hop is reached through the earlier ones
                } else {
                    via.alias = hop.host;
                    via.host_name = hop.host;
                }
                if (hop.user) via.user = hop.user;
                if (hop.port) via.port = *hop.port;
                bool ignored = false;
                std::string id = ensure_via(via, jump, depth + 1, ignored);
                jump = id;
            }
        }
        return create(h, user, jump);
    }

    std::vector<Server> imported;

private:
    // Like ensure(), but a host without its own ProxyJump is reached through `jump` (the earlier hops).
    std::string ensure_via(SshConfigHost h, const std::optional<std::string>& jump, int depth, bool& existed) {
        if (h.proxy_jump || !jump) return ensure(h, depth, existed);
        const std::string user = h.user.value_or(local_user_);
        if (const Server* s = find_saved(saved_, h.host_name, h.port, user)) {
            existed = true;
            return s->id;
        }
        existed = false;
        return create(h, user, jump);
    }

    std::string create(const SshConfigHost& h, const std::string& user, const std::optional<std::string>& jump) {
        ServerInput in;
        in.name = h.alias;
        in.host = h.host_name;
        in.port = h.port;
        in.username = user;
        in.protocol = "ssh";
        in.folder_id = folder_id_;
        in.auth_type = h.identity_file ? AuthType::KeyFile : AuthType::Agent;
        in.login.key_path = h.identity_file;
        if (h.server_alive_interval) in.login.keep_alive_interval = *h.server_alive_interval;
        in.login.jump_server_id = jump;
        Server s = manager_.create_server_on(tx_, in);
        saved_.push_back(s);
        imported.push_back(s);
        return s.id;
    }

    const ServerManager& manager_;
    db::Connection& tx_;
    const SshConfig& config_;
    std::optional<std::string> folder_id_;
    std::string local_user_;
    std::vector<Server> saved_;
};

}  // namespace

bool ssh_host_saved(const std::vector<Server>& saved, const SshConfigHost& host, const std::string& local_user) {
    return find_saved(saved, host.host_name, host.port, host.user.value_or(local_user)) != nullptr;
}

SshConfigImport import_ssh_config(const ServerManager& manager, const SshConfig& config,
                                  const std::vector<std::string>& aliases, const std::optional<std::string>& folder_id,
                                  const std::string& local_user) {
    SshConfigImport result;
    manager.pool()->transaction([&](db::Connection& tx) {
        if (folder_id && tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE id = ?", *folder_id) == 0)
            throw AppError::not_found("Folder not found: " + *folder_id);
        Importer importer(manager, tx, config, folder_id, local_user);
        std::set<std::string> done;
        for (const auto& alias : aliases) {
            const SshConfigHost* h = importer.lookup(alias);
            if (!h) throw AppError::not_found("Host not found in the SSH config: " + alias);
            if (!done.insert(h->alias).second) continue;
            bool existed = false;
            importer.ensure(*h, 0, existed);
            if (existed) result.skipped.push_back(h->alias);
        }
        result.imported = std::move(importer.imported);
    });
    return result;
}

}  // namespace k5
