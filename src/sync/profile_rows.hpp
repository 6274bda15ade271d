#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"
#include "sync/synced_tables.hpp"

namespace k5::sync {

// Rows of synced tables as sync documents: every column by name; sealed columns opened to their plain text
// (a value the profile's key does not open is taken as stored: an older plain value); blobs as
// {"base64": ...}. Table and column names come from the table list and the local schema, never from a
// document. Writing seals again under this profile's key; a document's columns this schema lacks are left
// out, and columns it lacks keep their defaults.
std::optional<Json> read_row(db::Connection& db, const CryptoService& crypto, const SyncedTable& table,
                             std::string_view id);
std::vector<std::string> row_ids(db::Connection& db, const SyncedTable& table);
// Inserts or updates in place (never a delete and insert, which would cascade to children).
void write_row(db::Connection& db, const CryptoService& crypto, const SyncedTable& table, std::string_view id,
               const Json& document);
void delete_row(db::Connection& db, const SyncedTable& table, std::string_view id);
bool row_exists(db::Connection& db, std::string_view table, std::string_view id);

}  // namespace k5::sync
