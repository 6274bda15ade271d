/*
 * Stores saved servers in the servers table and reads them back. Rows are read column by column
 * into ServerRow, then turned into Server for callers, which strips the ciphertexts; credentials
 * leave only through get_credentials, decrypted. Writes first pass through settled_serial_line, so
 * a serial line is stored with its device as host and no login. They then pass the login and marks
 * checks, and secrets are sealed by the crypto service before the SQL runs. create_server_on takes
 * any connection, which lets a caller batch inserts in one transaction; the other methods use the
 * pool directly.
 */
#include "inventory/server_manager.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"

namespace k5 {

namespace {

const char* yes_no(bool b) { return b ? "true" : "false"; }

// The passive-mode column holds 1, 0 or NULL; an absent value stays NULL rather than becoming
// false.
std::optional<std::int64_t> passive_column(const std::optional<bool>& v) {
    if (!v) return std::nullopt;
    return *v ? 1 : 0;
}

// Absent text gives no blob, so the column is NULL; present text, even empty, is encrypted.
std::optional<db::Blob> seal(const CryptoService& crypto, const std::optional<SecretText>& text) {
    if (!text) return std::nullopt;
    return crypto::encrypt(crypto, text->view());
}

std::optional<ServerRow> find_row(db::Connection& c, const std::string& id) {
    // SELECT * lets server_row_from read every column by name.
    auto row = c.query_optional("SELECT * FROM servers WHERE id = ?", id);
    if (!row) return std::nullopt;
    return server_row_from(*row);
}

// A record the database holds but this build cannot read (a newer device's, through sync) leaves the line
// without settings: it is listed, and opening it says what is missing.
std::optional<SerialSettings> serial_of_row(const db::Row& row) {
    // A NULL column marks a network server, not an error.
    auto text = row.get<std::optional<std::string>>("serial_settings");
    if (!text) return std::nullopt;
    try {
        // Decoding reapplies every SerialSettings check, so stored settings that fail one are
        // handled like unreadable ones.
        return decode_json<SerialSettings>(Json::parse(*text));
    } catch (const std::exception& e) {
        log_err("⚠️  [ServerManager] Unreadable serial settings of server " + row.get<std::string>("id") + ": " +
                e.what());
        return std::nullopt;
    }
}

// Turns a missing row into not_found. The write paths use it to return what was actually stored,
// database-set timestamps included.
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
    r.encrypted_key_passphrase = row.get<std::optional<db::Blob>>("encrypted_key_passphrase");
    r.login.key_path = row.get<std::optional<std::string>>("key_path");
    // Stored as an integer; any nonzero value reads as true.
    r.login.agent_forwarding = row.get<std::int64_t>("agent_forwarding") != 0;
    r.login.keep_alive_interval = static_cast<std::uint32_t>(row.get<std::int64_t>("keep_alive_interval"));
    r.login.jump_server_id = row.get<std::optional<std::string>>("jump_server_id");
    // An unrecognised x11_forwarding text reads as Off rather than failing the row.
    r.login.x11_forwarding = parse_x11_forwarding(row.get<std::string>("x11_forwarding")).value_or(X11Mode::Off);
    r.marks = marks_of_row(row);
    r.serial = serial_of_row(row);
    return r;
}

// Stores the compact JSON text of to_json, the same shape serial_of_row decodes.
std::optional<std::string> serial_column(const std::optional<SerialSettings>& serial) {
    if (!serial) return std::nullopt;
    return to_json(*serial).dump();
}

Server ServerManager::get_server(const std::string& id) const { return require_server(*pool_->acquire(), id); }

std::vector<Server> ServerManager::list_servers() const {
    std::vector<Server> out;
    // Ordered by name. Each row goes through into_server, so no ciphertext leaves the listing.
    for (const auto& row : pool_->query("SELECT * FROM servers ORDER BY name"))
        out.push_back(server_row_from(row).into_server());
    return out;
}

Server ServerManager::create_server(const ServerInput& input) const {
    return create_server_on(*pool_->acquire(), input);
}

Server ServerManager::create_server_on(db::Connection& c, const ServerInput& given) const {
    // Settling comes first, so for a serial line the checks and the insert see the reshaped input,
    // not what was given.
    const auto line = settled_serial_line(given);
    const ServerInput& input = line ? *line : given;
    check_login_settings(input.login);
    check_marks(input.marks);
    // A new random id for each insert. created_at and updated_at are not in the INSERT, so their
    // values are the table's own.
    const std::string id = new_uuid_v4();
    auto password = seal(*crypto_service_, input.password);
    auto private_key = seal(*crypto_service_, input.private_key);
    auto passphrase = seal(*crypto_service_, input.key_passphrase);
    // The 21 column names, 21 placeholders and 21 bound values must stay in the same order.
    c.execute(
        "INSERT INTO servers (id, name, host, port, username, auth_type, protocol, use_passive_mode, "
        "encrypted_password, encrypted_private_key, folder_id, key_path, encrypted_key_passphrase, agent_forwarding, "
        "keep_alive_interval, jump_server_id, x11_forwarding, color, label, terminal_scheme, serial_settings) VALUES "
        "(?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        id, input.name, input.host, input.port, input.username, as_str(input.auth_type), input.protocol,
        passive_column(input.use_passive_mode), password, private_key, input.folder_id, input.login.key_path,
        passphrase, input.login.agent_forwarding, input.login.keep_alive_interval, input.login.jump_server_id,
        as_str(input.login.x11_forwarding), input.marks.color, input.marks.label, input.marks.terminal_scheme,
        serial_column(input.serial));
    // Reads back on the same connection c, so inside a transaction the not-yet-committed row is
    // visible.
    return require_server(c, id);
}

Server ServerManager::update_server(const std::string& id, const ServerInput& given) const {
    const auto line = settled_serial_line(given);
    const ServerInput& input = line ? *line : given;
    const std::string tag = "[ServerManager::update_server] ";
    log_out("✏️  " + tag + "Updating server: " + echoed(id));
    log_out("📋 " + tag + "New values - name: " + echoed(input.name) + ", host: " + echoed(input.host) +
            ", port: " + std::to_string(input.port) + ", username: " + echoed(input.username) +
            ", auth_type: " + diagnostic_name(input.auth_type));
    // Logs only whether each secret is present, never its value.
    log_out("🔑 " + tag + "New password provided: " + yes_no(input.password.has_value()));
    log_out("🔑 " + tag + "New private_key provided: " + yes_no(input.private_key.has_value()));

    check_login_settings(input.login);
    check_marks(input.marks);
    // A jump host equal to the server's own id is refused before the database is touched; an
    // absent jump_server_id never equals the id.
    if (input.login.jump_server_id == id) throw AppError::invalid_input("A server cannot be its own jump host");
    auto c = pool_->acquire();
    // The existing row supplies the stored ciphertexts and the key path that decide what is kept.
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

    // A remembered passphrase belongs to one key file: it goes when the server stops using that file.
    auto passphrase = existing->encrypted_key_passphrase;
    // Example: KeyFile with key path "/k/a" changed to "/k/b" drops the passphrase, and so does a
    // switch to Agent. KeyFile with an unchanged path keeps it.
    if (input.auth_type != AuthType::KeyFile || input.login.key_path != existing->login.key_path) passphrase.reset();
    // A server made a serial line keeps no credential of its network login (its backups would carry them).
    if (line) {
        // line is set only for a serial line, so network servers keep the results computed above.
        password.reset();
        private_key.reset();
        passphrase.reset();
    }

    // updated_at is set by the database; created_at is left untouched.
    c->execute(
        "UPDATE servers SET name = ?, host = ?, port = ?, username = ?, auth_type = ?, protocol = ?, "
        "use_passive_mode = ?, encrypted_password = ?, encrypted_private_key = ?, folder_id = ?, key_path = ?, "
        "encrypted_key_passphrase = ?, agent_forwarding = ?, keep_alive_interval = ?, jump_server_id = ?, "
        "x11_forwarding = ?, color = ?, label = ?, terminal_scheme = ?, serial_settings = ?, updated_at = "
        "CURRENT_TIMESTAMP WHERE id = ?",
        input.name, input.host, input.port, input.username, as_str(input.auth_type), input.protocol,
        passive_column(input.use_passive_mode), password, private_key, input.folder_id, input.login.key_path,
        passphrase, input.login.agent_forwarding, input.login.keep_alive_interval, input.login.jump_server_id,
        as_str(input.login.x11_forwarding), input.marks.color, input.marks.label, input.marks.terminal_scheme,
        serial_column(input.serial), id);
    log_out("✅ " + tag + "Database updated successfully");
    return require_server(*c, id);
}

void ServerManager::remember_password(const std::string& id, const SecretText& password) const {
    auto sealed = crypto::encrypt(*crypto_service_, password.view());
    // Zero rows affected means no server has this id, reported as not_found. This path also bumps
    // updated_at.
    if (pool_
            ->execute("UPDATE servers SET encrypted_password = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?", sealed,
                      id)
            .rows_affected == 0)
        throw AppError::not_found("Server not found: " + echoed(id));
}

// An absent passphrase stores NULL, which clears a remembered one. Unlike remember_password, this
// does not touch updated_at.
void ServerManager::remember_key_passphrase(const std::string& id, const std::optional<SecretText>& passphrase) const {
    auto sealed = seal(*crypto_service_, passphrase);
    if (pool_->execute("UPDATE servers SET encrypted_key_passphrase = ? WHERE id = ?", sealed, id).rows_affected == 0)
        throw AppError::not_found("Server not found: " + id);
}

// For each (server, old jump id) pair: an old id found in restored maps to its new id, an id still
// present in servers is kept, and any other becomes NULL. Example: with restored {"a"→"x"}, old
// "a" becomes "x", and old "b" stays "b" only if that server exists.
void relink_jump_hosts(db::Connection& tx, const std::map<std::string, std::string>& restored,
                       const std::vector<std::pair<std::string, std::string>>& jumps) {
    for (const auto& [server_id, old_jump] : jumps) {
        std::optional<std::string> jump;
        if (auto it = restored.find(old_jump); it != restored.end())
            jump = it->second;
        else if (tx.query_scalar<std::int64_t>("SELECT COUNT(*) FROM servers WHERE id = ?", old_jump) > 0)
            jump = old_jump;
        tx.execute("UPDATE servers SET jump_server_id = ? WHERE id = ?", jump, server_id);
    }
}

void ServerManager::delete_server(const std::string& id) const {
    // Deletes by id alone; not_found when no row was deleted.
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
            // A decrypt failure is logged and rethrown, so one bad column fails the whole call
            // rather than returning partial credentials.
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
    // Each column is opened independently; an absent one stays none in the result.
    creds.key_passphrase = open(row->encrypted_key_passphrase, "key passphrase", "Key passphrase");
    log_out("✅ " + tag + "Credentials retrieved successfully");
    return creds;
}

}  // namespace k5
