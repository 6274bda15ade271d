// The server part of the full backup: every server with its credentials in clear, and its restore.
#include <set>

#include "core/app_error.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/time_text.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

namespace {

// Where a restored server goes: its folder as restored, else the folder of that id if it still exists, else
// the root.
std::optional<std::string> restored_folder_of(db::Connection& tx, const ExportedServer& server,
                                              const std::map<std::string, std::string>& restored_folders) {
    // A server saved without a folder goes to the root with no lookup.
    if (!server.folder_id) return std::nullopt;
    // A folder restored earlier in this import wins: restored_folders maps the backup's folder id
    // to the id it got now, so a folder given a new id still holds its servers.
    if (auto it = restored_folders.find(*server.folder_id); it != restored_folders.end()) return it->second;
    // Otherwise the backup's folder id is kept only when a folder with exactly that id is present
    // in this transaction.
    if (tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM folders WHERE id = ?", *server.folder_id) > 0)
        return server.folder_id;
    // In that case the server is still restored, at the root, and only the log tells why.
    log_err("⚠️  [ServerManager::import_unencrypted_servers] Server '" + server.name +
            "' placed at the root: its folder " + *server.folder_id + " could not be restored");
    return std::nullopt;
}

}  // namespace

std::vector<UnencryptedServerExport> ServerManager::export_unencrypted_servers() const {
    std::vector<UnencryptedServerExport> out;
    // Rows come in the database's name order, and every column is read into a ServerRow.
    for (const auto& db_row : pool_->query("SELECT * FROM servers ORDER BY name")) {
        ServerRow r = server_row_from(db_row);
        // A backup that silently lacks a secret would only show at restore time; refuse it now.
        auto open = [&](const std::optional<db::Blob>& sealed, const char* what) -> std::optional<SecretText> {
            // A secret the server never had stays empty in the export; only one that is stored but
            // cannot be opened fails.
            if (!sealed) return std::nullopt;
            try {
                return crypto::decrypt(*crypto_service_, *sealed);
            } catch (const AppError& e) {
                // The first secret that fails aborts the whole export, naming the server and the
                // secret; no partial list is returned.
                throw PlainError(std::string("Failed to decrypt ") + what + " for '" + r.name + "': " + e.display());
            }
        };
        auto password = open(r.encrypted_password, "password");
        auto private_key = open(r.encrypted_private_key, "private key");
        auto passphrase = open(r.encrypted_key_passphrase, "key passphrase");
        out.push_back({ExportedServer::from(r), std::move(password), std::move(private_key), std::move(passphrase)});
    }
    return out;
}

std::map<std::string, std::string> ServerManager::import_unencrypted_servers(
    db::Connection& tx, const std::vector<UnencryptedServerExport>& entries,
    const std::map<std::string, std::string>& restored_folders, const ConflictChoices& choices) const {
    const std::string tag = "[ServerManager::import_unencrypted_servers] ";
    // Names already taken in the target database are read once before the loop, and only they
    // decide whether an entry clashes.
    std::set<std::string> clash = saved_server_names(tx);
    std::map<std::string, std::string> restored;  // backup id -> new id
    // Pairs of (new id, backup jump-host id), handed over only after the loop, when every stored
    // entry's new id is in `restored`.
    std::vector<std::pair<std::string, std::string>> jumps;

    for (const auto& entry : entries) {
        const ExportedServer& server = entry.server;
        std::string name = server.name;
        std::optional<std::string> replaced;  // the present server this entry is written over
        if (clash.count(name)) {
            auto found = choices.find(server.id);
            // An entry with no recorded choice is kept beside the present server.
            ConflictChoice choice = found == choices.end() ? ConflictChoice::KeepBoth : found->second;
            if (choice == ConflictChoice::Skip) continue;
            if (choice == ConflictChoice::Replace) {
                // Replace writes over the oldest server of that name (earliest created_at, then
                // smallest id); others of the same name stay untouched.
                replaced = tx.query_scalar<std::string>(
                    "SELECT id FROM servers WHERE name = ? ORDER BY created_at, id LIMIT 1", name);
            } else {
                // Keep both takes the first free suffix: with "Web" and "Web (1)" present, the
                // entry becomes "Web (2)".
                for (int n = 1; clash.count(name); ++n) name = server.name + " (" + std::to_string(n) + ")";
            }
        }

        // Storing a server without the credentials it came with would lose them unnoticed.
        auto seal = [&](const std::optional<SecretText>& text, const char* what) -> std::optional<db::Blob> {
            if (!text) return std::nullopt;
            try {
                return crypto::encrypt(*crypto_service_, text->view());
            } catch (const AppError& e) {
                throw PlainError(std::string("Failed to encrypt ") + what + " for '" + server.name +
                                 "': " + e.display());
            }
        };
        // Secrets are sealed before anything is written, so an encryption failure throws out of
        // the import without storing this server.
        auto password = seal(entry.password, "password");
        auto private_key = seal(entry.private_key, "private key");
        auto passphrase = seal(entry.key_passphrase, "key passphrase");

        std::optional<std::string> folder_id = restored_folder_of(tx, server, restored_folders);

        const std::string created_at = rfc3339_utc_now();
        const std::string updated_at = rfc3339_utc_now();
        // A replaced server keeps its id; a new one gets a fresh UUID, and created_at is used only
        // on insert.
        const std::string id = replaced ? *replaced : new_uuid_v4();
        try {
            if (replaced) {
                // The replaced server keeps its id and creation time, so what refers to it still does.
                tx.execute(
                    "UPDATE servers SET host = ?, port = ?, username = ?, auth_type = ?, protocol = ?, "
                    "use_passive_mode = ?, encrypted_password = ?, encrypted_private_key = ?, folder_id = ?, "
                    "updated_at = ?, key_path = ?, encrypted_key_passphrase = ?, agent_forwarding = ?, "
                    "keep_alive_interval = ?, x11_forwarding = ?, jump_server_id = NULL, color = ?, label = ?, "
                    "terminal_scheme = ?, serial_settings = ? WHERE id = ?",
                    server.host, server.port, server.username, server.auth_type, server.protocol,
                    server.use_passive_mode, password, private_key, folder_id, updated_at, server.login.key_path,
                    passphrase, server.login.agent_forwarding, server.login.keep_alive_interval,
                    as_str(server.login.x11_forwarding), server.marks.color, server.marks.label,
                    server.marks.terminal_scheme, serial_column(server.serial), id);
            } else {
                // A new row takes the possibly suffixed name; the UPDATE above leaves the name as
                // it was, which already equals the entry's.
                tx.execute(
                    "INSERT INTO servers (id, name, host, port, username, auth_type, protocol, use_passive_mode, "
                    "encrypted_password, encrypted_private_key, folder_id, created_at, updated_at, key_path, "
                    "encrypted_key_passphrase, agent_forwarding, keep_alive_interval, x11_forwarding, color, label, "
                    "terminal_scheme, serial_settings) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?)",
                    id, name, server.host, server.port, server.username, server.auth_type, server.protocol,
                    server.use_passive_mode, password, private_key, folder_id, created_at, updated_at,
                    server.login.key_path, passphrase, server.login.agent_forwarding, server.login.keep_alive_interval,
                    as_str(server.login.x11_forwarding), server.marks.color, server.marks.label,
                    server.marks.terminal_scheme, serial_column(server.serial));
            }
            // Only stored entries enter the map; skipped and failed ones have no new id.
            restored[server.id] = id;
            // The jump-host link is set later: the UPDATE clears it and the INSERT leaves it out.
            if (server.login.jump_server_id) jumps.emplace_back(id, *server.login.jump_server_id);
        } catch (const db::SqlError& e) {
            // A constraint violation costs only this entry, which is logged and skipped; any other
            // database error ends the import.
            if (!e.is_constraint()) throw;
            log_err("⚠️  " + tag + "Server '" + server.name + "' not restored: " + e.display());
        }
    }
    // Runs once every entry is stored, so all backup-to-new id pairs are known.
    relink_jump_hosts(tx, restored, jumps);
    return restored;
}

}  // namespace k5
