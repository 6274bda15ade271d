// The server part of the full backup: every server with its credentials in clear, and its restore.
#include <set>

#include "core/app_error.hpp"
#include "core/ids.hpp"
#include "core/time_text.hpp"
#include "inventory/diagnostics.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

std::vector<UnencryptedServerExport> ServerManager::export_unencrypted_servers() const {
    std::vector<UnencryptedServerExport> out;
    for (const auto& db_row : pool_->query("SELECT * FROM servers ORDER BY name")) {
        ServerRow r = server_row_from(db_row);
        // A backup that silently lacks a secret would only show at restore time; refuse it now.
        auto open = [&](const std::optional<db::Blob>& sealed, const char* what) -> std::optional<std::string> {
            if (!sealed) return std::nullopt;
            try {
                return crypto::decrypt(*crypto_service_, *sealed);
            } catch (const AppError& e) {
                throw PlainError(std::string("Failed to decrypt ") + what + " for '" + r.name + "': " + e.display());
            }
        };
        out.push_back({r.id, r.name, r.host, r.port_u16(), r.username, r.auth_type, r.protocol, r.passive_mode(),
                       open(r.encrypted_password, "password"), open(r.encrypted_private_key, "private key"),
                       r.folder_id, r.created_at, r.updated_at});
    }
    return out;
}

void ServerManager::import_unencrypted_servers(db::Connection& tx, const std::vector<UnencryptedServerExport>& entries,
                                               const std::map<std::string, std::string>& restored_folders) const {
    const std::string tag = "[ServerManager::import_unencrypted_servers] ";
    std::set<std::string> clash;
    for (const auto& row : tx.query("SELECT name FROM servers")) clash.insert(row.get<std::string>("name"));

    for (const auto& entry : entries) {
        std::string name = entry.name;
        for (int n = 1; clash.count(name); ++n) name = entry.name + " (" + std::to_string(n) + ")";

        // Storing a server without the credentials it came with would lose them unnoticed.
        auto seal = [&](const std::optional<std::string>& text, const char* what) -> std::optional<db::Blob> {
            if (!text) return std::nullopt;
            try {
                return crypto::encrypt(*crypto_service_, *text);
            } catch (const AppError& e) {
                throw PlainError(std::string("Failed to encrypt ") + what + " for '" + entry.name + "': " + e.display());
            }
        };
        auto password = seal(entry.password, "password");
        auto private_key = seal(entry.private_key, "private key");

        std::optional<std::string> folder_id;
        if (entry.folder_id) {
            if (auto it = restored_folders.find(*entry.folder_id); it != restored_folders.end()) {
                folder_id = it->second;
            } else if (tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE id = ?", *entry.folder_id) > 0) {
                folder_id = entry.folder_id;
            } else {
                err_line("⚠️  " + tag + "Server '" + entry.name + "' placed at the root: its folder " + *entry.folder_id +
                         " could not be restored");
            }
        }

        const std::string created_at = rfc3339_utc_now();
        const std::string updated_at = rfc3339_utc_now();
        try {
            tx.transaction([&](db::Connection& sp) {
                sp.execute(
                    "INSERT INTO servers (id, name, host, port, username, auth_type, protocol, use_passive_mode, "
                    "encrypted_password, encrypted_private_key, folder_id, created_at, updated_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    new_uuid_v4(), name, entry.host, entry.port, entry.username, entry.auth_type, entry.protocol,
                    entry.use_passive_mode, password, private_key, folder_id, created_at, updated_at);
            });
        } catch (const db::SqlError& e) {
            if (!e.is_constraint()) throw;
            err_line("⚠️  " + tag + "Server '" + entry.name + "' not restored: " + e.display());
        }
    }
}

}  // namespace k5
