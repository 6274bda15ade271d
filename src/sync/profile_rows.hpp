#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
//
// Each statement is prepared once and kept for the life of this object, which lives inside one transaction
// on `db`: taking or writing thousands of records costs a prepare per table, not per row. Rows written are
// gathered and upserted many in one statement (a row at a time, the table's checks cost as much as the
// writing); every other call writes the rows gathered first, and the owner calls flush() once done.
class ProfileRows {
public:
    ProfileRows(db::Connection& db, const CryptoService& crypto) : db_(db), cipher_(crypto) {}

    std::optional<Json> read(const SyncedTable& table, std::string_view id);
    // Every row of the table with its id, in one statement.
    std::vector<std::pair<std::string, Json>> read_all(const SyncedTable& table);
    // Inserts or updates in place (never a delete and insert, which would cascade to children).
    void write(const SyncedTable& table, std::string_view id, const Json& document);
    // Writes the rows gathered by write().
    void flush();
    void remove(const SyncedTable& table, std::string_view id);
    bool exists(std::string_view table, std::string_view id);
    // The ids of the table's rows whose `column` (one of its parent links) holds `value`.
    std::vector<std::string> ids_where(const SyncedTable& table, std::string_view column, std::string_view value);

private:
    db::Statement& statement(const std::string& sql);
    db::Statement& upsert(const SyncedTable& table, const std::string& given, std::size_t rows);
    const std::vector<std::string>& columns_of(std::string_view table);
    Json document_of(const SyncedTable& table, db::Row&& row);

    db::Connection& db_;
    crypto::BulkCipher cipher_;
    std::map<std::string, std::unique_ptr<db::Statement>, std::less<>> statements_;
    std::map<std::string, std::vector<std::string>, std::less<>> columns_;
    std::map<std::string, std::unique_ptr<db::Statement>> upserts_;  // by table, columns given and rows
    static constexpr std::size_t kRowsAtOnce = 32;
    const SyncedTable* pending_table_ = nullptr;  // of the rows gathered, all of one table and set of columns
    std::string pending_given_;
    std::vector<db::Value> pending_;  // their values, row after row
    std::size_t pending_rows_ = 0;
};

}  // namespace k5::sync
