/*
 * Changes the login method of several saved servers together. check_change validates the request
 * once; then, inside one database transaction, each server is read, checked by check_server_takes
 * against its protocol, updated and read back.
 */
#include "inventory/bulk_login.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

namespace {

void check_change(const std::vector<std::string>& server_ids, const LoginMethodChange& change) {
    if (server_ids.empty()) throw AppError::invalid_input("Choose at least one server");
    // A pasted key is refused for several servers; only a key file path can be shared among them.
    if (change.auth_type == AuthType::PrivateKey)
        throw AppError::invalid_input("A pasted private key belongs to one server: choose a key file instead");
    if (change.auth_type == AuthType::KeyFile && (!change.key_path || change.key_path->empty()))
        throw AppError::invalid_input("Key file is required");
}

// FTP logs in with a password only; a telnet login is typed in its terminal and kept nowhere; a serial line has
// no network login at all.
void check_server_takes(const ServerRow& row, AuthType method) {
    // SSH accepts every method; any protocol other than ssh, serial and telnet is treated as FTP
    // and must use a password.
    if (row.protocol == "ssh") return;
    if (row.protocol == kSerialProtocol)
        throw AppError::invalid_input(echoed(row.name) + " is a serial line: it has no login to set");
    if (row.protocol == "telnet")
        throw AppError::invalid_input(echoed(row.name) + " is a telnet server: its login is typed in its terminal");
    if (method != AuthType::Password)
        throw AppError::invalid_input(echoed(row.name) + " is an FTP server: it logs in with a password only");
}

}  // namespace

std::vector<Server> set_servers_login(db::Pool& pool, const std::vector<std::string>& server_ids,
                                      const LoginMethodChange& change) {
    check_change(server_ids, change);
    // The key path is kept only for a key file; for any other method the stored key_path is
    // written as null.
    const std::optional<std::string> key_path =
        change.auth_type == AuthType::KeyFile ? change.key_path : std::optional<std::string>{};
    return pool.transaction([&](db::Connection& tx) {
        std::vector<Server> changed;
        for (const std::string& id : server_ids) {
            auto found = tx.query_optional("SELECT * FROM servers WHERE id = ?", id);
            if (!found) throw AppError::not_found("Server not found: " + echoed(id));
            ServerRow row = server_row_from(*found);
            check_server_takes(row, change.auth_type);
            // The passphrase survives only when the new key file equals the stored one; any other
            // change writes it as null, so no passphrase is carried to a different key.
            const bool same_key = change.auth_type == AuthType::KeyFile && key_path == row.login.key_path;
            tx.execute(
                "UPDATE servers SET auth_type = ?, key_path = ?, encrypted_key_passphrase = ?, "
                "updated_at = CURRENT_TIMESTAMP WHERE id = ?",
                as_str(change.auth_type), key_path, same_key ? row.encrypted_key_passphrase : std::nullopt, id);
            // Each row is read back after its update so the answer carries the values the database
            // now holds, including the new updated_at.
            changed.push_back(
                server_row_from(*tx.query_optional("SELECT * FROM servers WHERE id = ?", id)).into_server());
        }
        return changed;
    });
}

}  // namespace k5
