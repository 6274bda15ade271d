/*
 * Builds each SqlError variant with two texts: the user-facing detail handed to AppError and a
 * structured debug form whose strings pass through debug_quote. Every factory goes through the
 * private constructor, which fixes the kind to Database and keeps the reason and a code that is
 * nonzero only for Reason::Database.
 */
#include "profile/db/sql_error.hpp"

#include <sqlite3.h>

#include "core/os_error.hpp"

namespace k5::db {

SqlError::SqlError(Reason reason, int code, std::string text, std::string debug)
    : AppError(ErrorKind::Database, std::move(text), std::move(debug)), reason_(reason), code_(code) {}

SqlError SqlError::database(int extended_code, const std::string& message) {
    return {
        Reason::Database, extended_code,
        "error returned from database: (code: " + std::to_string(extended_code) + ") " + message,
        "Database(SqliteError { code: " + std::to_string(extended_code) + ", message: " + debug_quote(message) + " })"};
}

SqlError SqlError::from_connection(sqlite3* db) {
    // A null connection has no last error to read, so it is reported as SQLITE_NOMEM with SQLite's
    // generic text for that code.
    if (!db) return database(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
    return database(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

SqlError SqlError::row_not_found() {
    return {Reason::RowNotFound, 0, "no rows returned by a query that expected to return at least one row",
            "RowNotFound"};
}

SqlError SqlError::column_not_found(const std::string& name) {
    return {Reason::ColumnNotFound, 0, "no column found for name: " + name,
            "ColumnNotFound(" + debug_quote(name) + ")"};
}

SqlError SqlError::column_decode(const std::string& column, const std::string& detail) {
    return {Reason::ColumnDecode, 0, "error occurred while decoding column " + column + ": " + detail,
            "ColumnDecode { index: " + debug_quote(column) + ", source: " + debug_quote(detail) + " }"};
}

SqlError SqlError::pool_timed_out() {
    return {Reason::PoolTimedOut, 0, "pool timed out while waiting for an open connection", "PoolTimedOut"};
}

SqlError SqlError::io(int err) {
    // Same text as the registry's file errors.
    return {Reason::Io, 0, AppError::database_io(err).detail(), "Io(" + os_error_debug(err) + ")"};
}

SqlError SqlError::configuration(const std::string& detail) {
    return {Reason::Configuration, 0, "error with configuration: " + detail,
            "Configuration(" + debug_quote(detail) + ")"};
}

}  // namespace k5::db
