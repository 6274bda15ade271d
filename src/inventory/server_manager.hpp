#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "inventory/full_backup_records.hpp"
#include "inventory/server.hpp"
#include "inventory/servers_backup_document.hpp"
#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// The saved servers of one profile, credentials sealed under the profile's session key. Keeps no state of
// its own: every call goes to the database. Every operation is a blocking call that throws AppError.
//
// Connection code (SSH, FTP) reads a server just before connecting:
//   Server s = manager.get_server(id);                  // NotFound "Server not found: <id>"
//   ServerCredentials c = manager.get_credentials(id);  // decrypted; Encryption "No session key set" etc.
class ServerManager {
public:
    ServerManager(std::shared_ptr<db::Pool> pool, std::shared_ptr<CryptoService> crypto_service)
        : pool_(std::move(pool)), crypto_service_(std::move(crypto_service)) {}

    Server get_server(const std::string& id) const;
    std::vector<Server> list_servers() const;  // by name, byte order
    Server create_server(const ServerInput& input) const;
    // Absent credentials keep the stored ciphertext; every other column is taken from the input.
    Server update_server(const std::string& id, const ServerInput& input) const;
    void delete_server(const std::string& id) const;
    ServerCredentials get_credentials(const std::string& id) const;
    // Seals and keeps the password a login was given (the user asked for it to be saved).
    void remember_password(const std::string& id, const SecretText& password) const;
    // Seals and keeps the key file's passphrase (none: forgets it).
    void remember_key_passphrase(const std::string& id, const std::optional<SecretText>& passphrase) const;

    // Servers backup: ciphertexts leave and come back as stored; an import decrypts them with this
    // profile's key and stores them anew, all in one transaction.
    BackupFile export_servers() const;
    ImportResult import_servers(const BackupFile& backup) const;

    // Full backup: every server with its credentials in clear. Fails when a stored credential cannot be
    // decrypted, rather than leave it out.
    std::vector<UnencryptedServerExport> export_unencrypted_servers() const;
    // Writes the entries on `tx` (a transaction the caller holds). An entry named like a server present before
    // the import is handled as `choices` says (kept under a free name when it says nothing). `restored_folders`
    // maps the backup's folder ids to this profile's; a server whose folder is in neither lands at the root.
    // A row the database refuses is skipped with a line on standard error. Fails, writing nothing, when a
    // credential cannot be encrypted. Answers the backup's server ids mapped to the ids they now have.
    std::map<std::string, std::string> import_unencrypted_servers(
        db::Connection& tx, const std::vector<UnencryptedServerExport>& entries,
        const std::map<std::string, std::string>& restored_folders, const ConflictChoices& choices = {}) const;

    // The INSERT and read-back of create_server, on a connection that may hold a transaction.
    Server create_server_on(db::Connection& c, const ServerInput& input) const;

    const std::shared_ptr<db::Pool>& pool() const { return pool_; }

private:
    std::shared_ptr<db::Pool> pool_;
    std::shared_ptr<CryptoService> crypto_service_;
};

// Reads a row of "SELECT * FROM servers".
ServerRow server_row_from(const db::Row& row);
// The serial_settings column: a serial line's settings as their JSON record, none for other servers.
std::optional<std::string> serial_column(const std::optional<SerialSettings>& serial);

// The names of the saved servers, read on the pool or on a connection that holds a transaction.
template <class Sql>
std::set<std::string> saved_server_names(db::SqlApi<Sql>& sql) {
    std::set<std::string> names;
    for (const db::Row& row : sql.query("SELECT name FROM servers")) names.insert(row.get<std::string>("name"));
    return names;
}

// After an import: each (new server id, jump host id in the backup) gets the jump host's new id when it
// came along, keeps the id when this profile has such a server, and goes direct (none) otherwise.
void relink_jump_hosts(db::Connection& tx, const std::map<std::string, std::string>& restored,
                       const std::vector<std::pair<std::string, std::string>>& jumps);

}  // namespace k5
