#pragma once
#include <string>

#include "core/app_error.hpp"

struct sqlite3;

namespace k5::db {

// Every failure of the SQL layer, with the layer's own fixed texts. It is an AppError of kind Database, so
// services let it pass and commands show "Database error: <text>"; callers that must answer the bare text
// (the vault) take detail().
class SqlError : public AppError {
public:
    enum class Reason { Database, RowNotFound, ColumnNotFound, ColumnDecode, PoolTimedOut, Io, Configuration };

    Reason reason() const { return reason_; }
    // SQLite's extended result code for Reason::Database (e.g. 787 for a foreign key), else 0.
    int code() const { return code_; }
    bool is_constraint() const { return reason_ == Reason::Database && (code_ & 0xff) == 19; }

    // "error returned from database: (code: <extended code>) <message>"
    static SqlError database(int extended_code, const std::string& message);
    // The last error of a connection.
    static SqlError from_connection(sqlite3* db);
    // "no rows returned by a query that expected to return at least one row"
    static SqlError row_not_found();
    // "no column found for name: <name>"
    static SqlError column_not_found(const std::string& name);
    // "error occurred while decoding column <column>: <detail>"
    static SqlError column_decode(const std::string& column, const std::string& detail);
    // "pool timed out while waiting for an open connection"
    static SqlError pool_timed_out();
    // "error communicating with database: <os text>"
    static SqlError io(int err);
    // "error with configuration: <detail>" (an unusable database address)
    static SqlError configuration(const std::string& detail);

private:
    SqlError(Reason reason, int code, std::string text, std::string debug);
    Reason reason_;
    int code_;
};

}  // namespace k5::db
