// The servers backup: a document of the stored rows with their ciphertexts, and its import.
#include <set>

#include "core/app_error.hpp"
#include "core/app_id.hpp"
#include "core/log.hpp"
#include "core/time_text.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

namespace {

// The stored fields of a backup's server under `name`, without its secrets and its jump host (the jump is
// linked once every server of the backup has its new id).
ServerInput input_from_backup(const ExportedServer& server, const std::string& name) {
    ServerInput input;
    input.name = name;
    input.host = server.host;
    input.port = server.port;
    input.username = server.username;
    input.auth_type = parse_auth_type(server.auth_type).value_or(AuthType::Password);
    input.protocol = server.protocol;
    input.use_passive_mode = server.use_passive_mode;
    input.folder_id = server.folder_id;
    input.login = server.login;
    input.login.jump_server_id.reset();
    input.marks = server.marks;
    input.serial = server.serial;
    return input;
}

}  // namespace

BackupFile ServerManager::export_servers() const {
    const std::string tag = "[ServerManager::export_servers] ";
    log_out("📤 " + tag + "Starting server export...");
    auto rows = pool_->query("SELECT * FROM servers ORDER BY name");
    log_out("📋 " + tag + "Found " + std::to_string(rows.size()) + " servers to export");

    BackupFile doc;
    for (const auto& db_row : rows) {
        ServerRow r = server_row_from(db_row);
        doc.servers.push_back(
            {ExportedServer::from(r), r.encrypted_password, r.encrypted_private_key, r.encrypted_key_passphrase});
    }
    doc.version = "1.0";
    doc.app_version = app_version();
    doc.exported_at = rfc3339_utc_now();
    doc.server_count = doc.servers.size();
    log_out("✅ " + tag + "Export completed successfully");
    return doc;
}

ImportResult ServerManager::import_servers(const BackupFile& backup) const {
    const std::string tag = "[ServerManager::import_servers] ";
    log_out("📥 " + tag + "Starting server import...");
    log_out("📋 " + tag + "Backup version: " + backup.version + ", servers: " + std::to_string(backup.server_count));
    if (backup.version != "1.0")
        log_out("⚠️  " + tag + "Warning: Backup version " + backup.version + " may be incompatible");

    ImportResult result;
    auto fail = [&](const std::string& message) {
        log_out("❌ " + tag + message);
        result.errors.push_back(message);
        ++result.failed_count;
    };

    // One transaction: the clash set cannot go stale while the import runs, and an import cut short by a
    // failure of the database itself leaves nothing behind. A row the database refuses undoes only its own
    // statement, so that entry is reported and the others go on.
    pool_->transaction([&](db::Connection& tx) {
        std::set<std::string> clash = saved_server_names(tx);
        std::map<std::string, std::string> restored;  // backup id -> new id
        std::vector<std::pair<std::string, std::string>> jumps;

        for (const auto& entry : backup.servers) {
            const ExportedServer& server = entry.server;
            log_out("📦 " + tag + "Processing server: " + server.name);
            std::string name = server.name;
            if (clash.count(name)) {
                name = server.name + " (imported)";
                log_out("⚠️  " + tag + "Name conflict detected, using: " + name);
            }

            ServerInput input = input_from_backup(server, name);
            // Any failure to open a ciphertext reads the same: only this profile's key opens its own values.
            auto open = [&](const std::optional<std::vector<std::uint8_t>>& sealed, std::optional<SecretText>& into,
                            const std::string& what, const std::string& done) {
                if (!sealed) return true;
                try {
                    into = crypto::decrypt(*crypto_service_, *sealed);
                } catch (const AppError&) {
                    fail("Failed to decrypt " + what + " for '" + name + "': Wrong master password or corrupted data");
                    return false;
                }
                log_out("✅ " + tag + done + " decrypted successfully");
                return true;
            };
            if (!open(entry.encrypted_password, input.password, "password", "Password")) continue;
            if (!open(entry.encrypted_private_key, input.private_key, "private key", "Private key")) continue;
            if (!open(entry.encrypted_key_passphrase, input.key_passphrase, "key passphrase", "Key passphrase"))
                continue;

            try {
                Server created = create_server_on(tx, input);
                restored[server.id] = created.id;
                if (server.login.jump_server_id) jumps.emplace_back(created.id, *server.login.jump_server_id);
                log_out("✅ " + tag + "Successfully imported: " + name);
                ++result.imported_count;
            } catch (const db::SqlError& e) {
                if (!e.is_constraint()) throw;  // the database itself failed: undo the whole import
                fail("Failed to import '" + name + "': " + e.display());
            } catch (const AppError& e) {
                fail("Failed to import '" + name + "': " + e.display());
            }
        }
        relink_jump_hosts(tx, restored, jumps);
    });

    log_out("✅ " + tag + "Import completed: " + std::to_string(result.imported_count) + " succeeded, " +
            std::to_string(result.failed_count) + " failed");
    result.success = result.failed_count == 0;
    return result;
}

}  // namespace k5
