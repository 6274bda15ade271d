/*
 * Implements the SQLite layer declared in the header, in three layers. Pool::acquire lends a
 * connection as a Lease. Each Connection keeps its prepared Statements by SQL text. Each call
 * binds the statement, steps it, and reads values into Rows. A KeptStatement resets the statement
 * when the call ends. The Lease destructor rolls back any transaction left open and returns the
 * connection to the idle list. Pool::Shared holds the idle list and the count of open connections
 * under one mutex, and a condition variable wakes waiters when a connection comes back.
 */
#include "profile/db/database.hpp"

#include <sqlite3.h>

namespace k5::db {

// The cases follow the order of Value's alternatives: monostate, int64, double, string, then Blob.
const char* type_name(const Value& v) {
    switch (v.index()) {
        case 0:
            return "NULL";
        case 1:
            return "INTEGER";
        case 2:
            return "REAL";
        case 3:
            return "TEXT";
        default:
            return "BLOB";
    }
}

void fail_mismatch(const char* expected, const Value& v) {
    throw ValueDecodeFailure(std::string("mismatched types; expected ") + expected + ", found " + type_name(v));
}

// This is an exact, case-sensitive linear search. When the SELECT names two columns alike, the
// first one wins.
std::size_t Row::index_of(std::string_view column) const {
    for (std::size_t i = 0; i < columns_->size(); ++i)
        if ((*columns_)[i] == column) return i;
    throw SqlError::column_not_found(std::string(column));
}

// ---- Statement

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed to SQLite as an int, so a longer text is refused as SQLITE_TOOBIG
    // rather than wrapping.
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw SqlError::database(SQLITE_TOOBIG, sqlite3_errstr(SQLITE_TOOBIG));
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        // The error is built before finalising, so its message is the one from the failed prepare.
        SqlError e = SqlError::from_connection(db_);
        sqlite3_finalize(stmt_);
        throw e;
    }
    // A text of only blanks or comments prepares with SQLITE_OK but yields no statement.
    if (!stmt_) throw SqlError::database(SQLITE_MISUSE, "empty statement");
    read_columns();
}

void Statement::read_columns() {
    // A new vector replaces the old one rather than changing it. Rows already handed out keep the
    // names they were read with, and all Rows of one statement share a single copy.
    auto names = std::make_shared<std::vector<std::string>>();
    for (int i = 0, n = sqlite3_column_count(stmt_); i < n; ++i) {
        const char* name = sqlite3_column_name(stmt_, i);
        names->emplace_back(name ? name : "");
    }
    columns_ = std::move(names);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(std::span<const Param> params) {
    // Resetting first lets a statement that was left mid-run, or finished, be bound again. The
    // exact-count check means every parameter is rebound, so no old binding survives; for example,
    // two "?" with one argument fails with "expected 2 parameters, got 1".
    reset();
    int expected = sqlite3_bind_parameter_count(stmt_);
    if (static_cast<std::size_t>(expected) != params.size())
        throw SqlError::database(
            SQLITE_RANGE, "expected " + std::to_string(expected) + " parameters, got " + std::to_string(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1.
        int at = static_cast<int>(i) + 1;
        int rc = std::visit(
            [&](const auto& p) -> int {
                using P = std::remove_cvref_t<decltype(p)>;
                // SQLITE_TRANSIENT makes SQLite copy the bytes, so a view only has to outlive this
                // bind. An empty view may carry a null pointer, which SQLite would bind as NULL,
                // so "" or &empty keeps it an empty TEXT or BLOB.
                if constexpr (std::is_same_v<P, std::monostate>)
                    return sqlite3_bind_null(stmt_, at);
                else if constexpr (std::is_same_v<P, std::int64_t>)
                    return sqlite3_bind_int64(stmt_, at, p);
                else if constexpr (std::is_same_v<P, double>)
                    return sqlite3_bind_double(stmt_, at, p);
                else if constexpr (std::is_same_v<P, std::string_view>)
                    return sqlite3_bind_text64(stmt_, at, p.data() ? p.data() : "", p.size(), SQLITE_TRANSIENT,
                                               SQLITE_UTF8);
                else {
                    static const std::uint8_t empty = 0;
                    return sqlite3_bind_blob64(stmt_, at, p.data() ? p.data() : &empty, p.size(), SQLITE_TRANSIENT);
                }
            },
            params[i]);
        if (rc != SQLITE_OK) throw SqlError::from_connection(db_);
    }
}

void Statement::reset() { sqlite3_reset(stmt_); }

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The error is read before the reset, and the reset leaves the statement ready to bind again.
    SqlError e = SqlError::from_connection(db_);
    sqlite3_reset(stmt_);
    throw e;
}

Row Statement::row() {
    // A kept statement is prepared again by SQLite after a schema change ("SELECT *" may then have other columns).
    if (int n = sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0); n != reprepared_) {
        // The repreparation counter only grows, so any difference means the column list may have
        // changed.
        reprepared_ = n;
        read_columns();
    }
    std::vector<Value> values;
    values.reserve(columns_->size());
    for (int i = 0, n = static_cast<int>(columns_->size()); i < n; ++i) {
        // This reports the storage class of this row's value, not the declared column type, so one
        // column can give different alternatives from row to row. SQLITE_NULL falls to the default
        // case.
        switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
                break;
            case SQLITE_FLOAT:
                values.emplace_back(sqlite3_column_double(stmt_, i));
                break;
            case SQLITE_TEXT: {
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
                // The size is read after sqlite3_column_text, so it counts the bytes of the UTF-8
                // text just fetched. A null pointer here stands for an empty value.
                auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i));
                values.emplace_back(std::string(text ? text : "", size));
                break;
            }
            case SQLITE_BLOB: {
                auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, i));
                auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i));
                values.emplace_back(data ? Blob(data, data + size) : Blob());
                break;
            }
            default:
                values.emplace_back(std::monostate{});
        }
    }
    return Row(columns_, std::move(values));
}

// ---- Connection

Connection::Connection(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout) {
    // A plain file name (no URI parsing), created when missing; one thread at a time uses a connection.
    int rc =
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle that carries the message; it must be closed
        // either way.
        SqlError e = db_ ? SqlError::database(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_))
                         : SqlError::database(rc, sqlite3_errstr(rc));
        sqlite3_close(db_);
        throw e;
    }
    try {
        // If a setting fails, the destructor will not run, so the statement kept by the
        // journal_mode query is dropped before the handle is closed.
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, static_cast<int>(busy_timeout.count()));
        execute_script("PRAGMA foreign_keys = ON");
        query("PRAGMA journal_mode = WAL");
    } catch (...) {
        kept_.clear();
        sqlite3_close(db_);
        throw;
    }
}

Connection::~Connection() {
    kept_.clear();  // SQLite closes no connection with statements left
    sqlite3_close(db_);
}

Connection::KeptStatement Connection::kept(std::string_view sql) {
    auto found = kept_.find(sql);
    if (found == kept_.end()) {
        // When the limit is reached, every kept statement is dropped at once rather than only the
        // oldest.
        if (kept_.size() >= kMaxKeptStatements) kept_.clear();
        found = kept_.emplace(std::string(sql), std::make_unique<Statement>(db_, sql)).first;
    }
    return KeptStatement(*found->second);
}

std::vector<Row> Connection::query_params(std::string_view sql, std::span<const Param> params) {
    KeptStatement st = kept(sql);
    st->bind(params);
    std::vector<Row> rows;
    while (st->step()) rows.push_back(st->row());
    return rows;
}

std::optional<Row> Connection::query_optional_params(std::string_view sql, std::span<const Param> params) {
    KeptStatement st = kept(sql);
    st->bind(params);
    // Only the first row is stepped; the reset on leaving ends the read.
    if (!st->step()) return std::nullopt;
    return st->row();
}

ExecResult Connection::execute_params(std::string_view sql, std::span<const Param> params) {
    KeptStatement st = kept(sql);
    st->bind(params);
    while (st->step()) {
    }
    // Both figures are the connection's, read right after the run.
    return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

// The script is prepared one statement at a time, each starting where the previous one's tail
// ends. Statements are finalised rather than kept, and rows are discarded. A failure stops the
// script, and the statements before it have already run.
void Connection::execute_script(std::string_view sql) {
    const char* at = sql.data();
    const char* end = sql.data() + sql.size();
    while (at < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &stmt, &tail) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw SqlError::from_connection(db_);
        }
        at = tail;
        if (!stmt) continue;  // only blanks or comments left
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            SqlError e = SqlError::from_connection(db_);
            sqlite3_finalize(stmt);
            throw e;
        }
        sqlite3_finalize(stmt);
    }
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// Errors are ignored because this runs while another exception propagates. For a nested
// transaction, ROLLBACK TO undoes the savepoint's changes and RELEASE removes it, so the outer
// transaction goes on. For an outer one, the check skips a transaction that SQLite has already
// ended.
void Connection::rollback_quietly(bool nested) noexcept {
    if (nested) {
        sqlite3_exec(db_, "ROLLBACK TO k5_tx; RELEASE k5_tx", nullptr, nullptr, nullptr);
    } else if (in_transaction()) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// ---- Pool

struct Pool::Shared {
    std::filesystem::path file;
    PoolOptions options;
    std::mutex lock;
    std::condition_variable returned;
    std::vector<std::unique_ptr<Connection>> idle;
    // Shared is held by the Pool and by each Lease, so a lease that outlives the Pool still
    // returns into live state.
    std::size_t open = 0;  // idle and lent
};

Pool::Lease::Lease(std::shared_ptr<Shared> shared, std::unique_ptr<Connection> conn)
    : shared_(std::move(shared)), conn_(std::move(conn)) {}

Pool::Lease::~Lease() {
    // A moved-from lease holds nothing and returns nothing.
    if (!shared_ || !conn_) return;
    // A connection must come back clean: whatever a failed caller left open is rolled back.
    if (conn_->in_transaction()) sqlite3_exec(conn_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    {
        std::lock_guard g(shared_->lock);
        shared_->idle.push_back(std::move(conn_));
    }
    // Notifying after the lock is released wakes one waiting acquire().
    shared_->returned.notify_one();
}

std::shared_ptr<Pool> Pool::open(const std::filesystem::path& file, PoolOptions options) {
    auto shared = std::make_shared<Shared>();
    shared->file = file;
    shared->options = options;
    // A limit of 0 becomes 1, the connection opened just below, which also makes an unopenable
    // file fail here.
    if (shared->options.max_connections == 0) shared->options.max_connections = 1;
    shared->idle.push_back(std::make_unique<Connection>(file, options.busy_timeout));
    shared->open = 1;
    return std::make_shared<Pool>(std::move(shared));
}

Pool::Lease Pool::acquire() {
    std::unique_lock g(shared_->lock);
    // The deadline is fixed once, and the predicate guards against spurious wakeups. With the
    // default 5 connections all lent, a caller waits until a lease returns or 30 s pass.
    auto deadline = std::chrono::steady_clock::now() + shared_->options.acquire_timeout;
    auto available = [&] { return !shared_->idle.empty() || shared_->open < shared_->options.max_connections; };
    if (!shared_->returned.wait_until(g, deadline, available)) throw SqlError::pool_timed_out();
    if (!shared_->idle.empty()) {
        auto conn = std::move(shared_->idle.back());
        shared_->idle.pop_back();
        return Lease(shared_, std::move(conn));
    }
    // The slot is reserved under the lock, then the file is opened without it so others are not
    // held up.
    ++shared_->open;
    g.unlock();
    try {
        return Lease(shared_, std::make_unique<Connection>(shared_->file, shared_->options.busy_timeout));
    } catch (...) {
        g.lock();
        // A failed open gives its slot back and wakes a waiter, who may now open one.
        --shared_->open;
        g.unlock();
        shared_->returned.notify_one();
        throw;
    }
}

const std::filesystem::path& Pool::file() const { return shared_->file; }

}  // namespace k5::db
