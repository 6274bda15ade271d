#include "inventory/server_manager.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"

namespace k5 {

namespace {

const char* yes_no(bool b) { return b ? "true" : "false"; }

std::optional<std::int64_t> passive_column(const std::optional<bool>& v) {
    if (!v) return std::nullopt;
    return *v ? 1 : 0;
}

std::optional<db::Blob> seal(const CryptoService& crypto, const std::optional<SecretText>& text) {
    if (!text) return std::nullopt;
    return crypto::encrypt(crypto, text->view());
}

std::optional<ServerRow> find_row(db::Connection& c, const std::string& id) {
    auto row = c.query_optional("SELECT * FROM servers WHERE id = ?", id);
    if (!row) return std::nullopt;
    return server_row_from(*row);
}

Server require_server(db::Connection& c, const std::string& id) {
    if (auto row = find_row(c, id)) return row->into_server();
    throw AppError::not_found("Server not found: " + echoed(id));
}

}  // namespace

ServerRow server_row_from(const db::Row& row) {
    ServerRow r;
    r.id = row.get<std::string>("id");
    r.name = row.get<std::string>("name");
    r.host = row.get<std::string>("host");
    r.port = row.get<std::int64_t>("port");
    r.username = row.get<std::string>("username");
    r.auth_type = row.get<std::string>("auth_type");
    r.protocol = row.get<std::string>("protocol");
    r.use_passive_mode = row.get<std::optional<std::int64_t>>("use_passive_mode");
    r.encrypted_password = row.get<std::optional<db::Blob>>("encrypted_password");
    r.encrypted_private_key = row.get<std::optional<db::Blob>>("encrypted_private_key");
    r.folder_id = row.get<std::optional<std::string>>("folder_id");
    r.created_at = row.get<std::string>("created_at");
    r.updated_at = row.get<std::string>("updated_at");
    return r;
}

Server ServerManager::get_server(const std::string& id) const { return require_server(*pool_->acquire(), id); }

std::vector<Server> ServerManager::list_servers() const {
    std::vector<Server> out;
    for (const auto& row : pool_->query("SELECT * FROM servers ORDER BY name"))
        out.push_back(server_row_from(row).into_server());
    return out;
}

Server ServerManager::create_server(const ServerInput& input) const {
    return create_server_on(*pool_->acquire(), input);
}

Server ServerManager::create_server_on(db::Connection& c, const ServerInput& input) const {
    const std::string id = new_uuid_v4();
    auto password = seal(*crypto_service_, input.password);
    auto private_key = seal(*crypto_service_, input.private_key);
    c.execute(
        "INSERT INTO servers (id, name, host, port, username, auth_type, protocol, use_passive_mode, "
        "encrypted_password, encrypted_private_key, folder_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id, input.name, input.host, input.port, input.username, as_str(input.auth_type), input.protocol,
        passive_column(input.use_passive_mode), password, private_key, input.folder_id);
    return require_server(c, id);
}

Server ServerManager::update_server(const std::string& id, const ServerInput& input) const {
    const std::string tag = "[ServerManager::update_server] ";
    log_out("✏️  " + tag + "Updating server: " + echoed(id));
    log_out("📋 " + tag + "New values - name: " + echoed(input.name) + ", host: " + echoed(input.host) +
            ", port: " + std::to_string(input.port) + ", username: " + echoed(input.username) +
            ", auth_type: " + diagnostic_name(input.auth_type));
    log_out("🔑 " + tag + "New password provided: " + yes_no(input.password.has_value()));
    log_out("🔑 " + tag + "New private_key provided: " + yes_no(input.private_key.has_value()));

    auto c = pool_->acquire();
    auto existing = find_row(*c, id);
    if (!existing) {
        log_out("❌ " + tag + "Server not found: " + echoed(id));
        throw AppError::not_found("Server not found: " + echoed(id));
    }
    log_out("📋 " + tag + "Existing server found");
    log_out("🔑 " + tag + "Existing has encrypted_password: " + yes_no(existing->encrypted_password.has_value()));
    log_out("🔑 " + tag + "Existing has encrypted_private_key: " + yes_no(existing->encrypted_private_key.has_value()));

    // An absent credential keeps the stored ciphertext; a present one, empty included, replaces it.
    auto keep_or_seal = [&](const std::optional<db::Blob>& stored, const std::optional<SecretText>& given,
                            const std::string& what) {
        if (!given) {
            log_out("♻️  " + tag + "Keeping existing " + what);
            return stored;
        }
        log_out("🔐 " + tag + "Encrypting new " + what + "...");
        return std::optional<db::Blob>(crypto::encrypt(*crypto_service_, given->view()));
    };
    auto password = keep_or_seal(existing->encrypted_password, input.password, "password");
    auto private_key = keep_or_seal(existing->encrypted_private_key, input.private_key, "private key");
    log_out("🔑 " + tag + "Final encrypted_password: " + yes_no(password.has_value()));
    log_out("🔑 " + tag + "Final encrypted_private_key: " + yes_no(private_key.has_value()));
    log_out("💾 " + tag + "Updating database...");

    c->execute(
        "UPDATE servers SET name = ?, host = ?, port = ?, username = ?, auth_type = ?, protocol = ?, "
        "use_passive_mode = ?, encrypted_password = ?, encrypted_private_key = ?, folder_id = ?, "
        "updated_at = CURRENT_TIMESTAMP WHERE id = ?",
        input.name, input.host, input.port, input.username, as_str(input.auth_type), input.protocol,
        passive_column(input.use_passive_mode), password, private_key, input.folder_id, id);
    log_out("✅ " + tag + "Database updated successfully");
    return require_server(*c, id);
}

void ServerManager::delete_server(const std::string& id) const {
    if (pool_->execute("DELETE FROM servers WHERE id = ?", id).rows_affected == 0)
        throw AppError::not_found("Server not found: " + echoed(id));
}

ServerCredentials ServerManager::get_credentials(const std::string& id) const {
    const std::string tag = "[ServerManager::get_credentials] ";
    log_out("🔐 " + tag + "Fetching credentials for server: " + echoed(id));
    auto row = find_row(*pool_->acquire(), id);
    if (!row) {
        log_out("❌ " + tag + "Server not found: " + echoed(id));
        throw AppError::not_found("Server not found: " + echoed(id));
    }
    log_out("📋 " + tag + "Server row retrieved");
    log_out("🔑 " + tag + "Has encrypted_password: " + yes_no(row->encrypted_password.has_value()));
    log_out("🔑 " + tag + "Has encrypted_private_key: " + yes_no(row->encrypted_private_key.has_value()));

    // Decrypts one column; the key is needed only when something is stored.
    auto open = [&](const std::optional<db::Blob>& sealed, const char* what,
                    const char* capitalised) -> std::optional<SecretText> {
        if (!sealed) {
            log_out("ℹ️  " + tag + "No " + what + " to decrypt");
            return std::nullopt;
        }
        log_out("🔓 " + tag + "Decrypting " + what + "...");
        try {
            auto text = crypto::decrypt(*crypto_service_, *sealed);
            log_out("✅ " + tag + capitalised + " decrypted successfully");
            return text;
        } catch (const AppError& e) {
            log_out("❌ " + tag + "Failed to decrypt " + what + ": " + e.display());
            throw;
        }
    };
    ServerCredentials creds;
    creds.password = open(row->encrypted_password, "password", "Password");
    creds.private_key = open(row->encrypted_private_key, "private key", "Private key");
    log_out("✅ " + tag + "Credentials retrieved successfully");
    return creds;
}

}  // namespace k5
