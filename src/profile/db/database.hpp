#pragma once
// A small layer over the SQLite C API: a bounded connection pool, statements bound by parameter only,
// rows read into memory and decoded by column name. Every failure is a SqlError (AppError kind Database).
//
//   auto pool = db::Pool::open("/path/file.db");
//   pool->execute("INSERT INTO folders (id, name, parent_id) VALUES (?, ?, ?)", id, name, parent);  // optional -> NULL
//   for (const db::Row& r : pool->query("SELECT * FROM folders WHERE parent_id IS ?", parent))
//       r.get<std::string>("name"), r.get<std::optional<std::string>>("parent_id");
//   db::Row one = pool->query_one("SELECT ... WHERE id = ?", id);        // none: "no rows returned by ..."
//   std::optional<db::Row> maybe = pool->query_optional("SELECT ...", id);
//   auto n = pool->query_scalar<std::int64_t>("SELECT COUNT(*) FROM servers");
//   pool->transaction([&](db::Connection& tx) { tx.execute(...); tx.execute(...); });  // rolls back on throw
// Inside a transaction use `tx` only: the pool would lend a second connection that neither sees the
// transaction's changes nor is guaranteed to be free.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "profile/db/sql_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace k5::db {

using Blob = std::vector<std::uint8_t>;

// One stored value: NULL, INTEGER, REAL, TEXT or BLOB.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// Binds SQL NULL, for readability at call sites: execute(sql, db::null).
struct Null {};
inline constexpr Null null{};

// A bound parameter; views stay valid for the statement call they are passed to.
using Param = std::variant<std::monostate, std::int64_t, double, std::string_view, std::span<const std::uint8_t>>;

template <class T>
Param to_param(const T& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, Null> || std::is_same_v<U, std::nullopt_t> || std::is_same_v<U, std::nullptr_t>) {
        return std::monostate{};
    } else if constexpr (std::is_same_v<U, bool>) {
        return std::int64_t{v ? 1 : 0};
    } else if constexpr (std::is_integral_v<U>) {
        if constexpr (std::is_unsigned_v<U> && sizeof(U) >= sizeof(std::int64_t)) {
            if (v > static_cast<U>(std::numeric_limits<std::int64_t>::max()))
                throw std::out_of_range("integer parameter too large for SQLite");
        }
        return static_cast<std::int64_t>(v);
    } else if constexpr (std::is_floating_point_v<U>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        return std::string_view(v);
    } else if constexpr (std::is_convertible_v<const U&, std::span<const std::uint8_t>>) {
        return std::span<const std::uint8_t>(v);
    } else if constexpr (std::is_same_v<U, Value>) {
        return std::visit(
            [](const auto& x) -> Param {
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(x)>, std::monostate>)
                    return std::monostate{};
                else
                    return to_param(x);
            },
            v);
    } else {
        // std::optional<T>: none binds NULL.
        if (!v.has_value()) return std::monostate{};
        return to_param(*v);
    }
}

// Why a value cannot be read as the asked type; Row turns it into the decode error of its column.
class ValueDecodeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

const char* type_name(const Value& v);  // "NULL", "INTEGER", "REAL", "TEXT", "BLOB"
[[noreturn]] void fail_mismatch(const char* expected, const Value& v);

// How a stored value becomes a C++ value. Specialise for further types.
template <class T, class = void>
struct ValueDecode;

template <>
struct ValueDecode<Value> {
    static Value decode(const Value& v) { return v; }
};

template <>
struct ValueDecode<std::string> {
    static std::string decode(const Value& v) {
        if (auto* s = std::get_if<std::string>(&v)) return *s;
        fail_mismatch("TEXT", v);
    }
};

// Text and blob values both read as their bytes.
template <>
struct ValueDecode<Blob> {
    static Blob decode(const Value& v) {
        if (auto* b = std::get_if<Blob>(&v)) return *b;
        if (auto* s = std::get_if<std::string>(&v)) return Blob(s->begin(), s->end());
        fail_mismatch("BLOB", v);
    }
};

template <>
struct ValueDecode<bool> {
    static bool decode(const Value& v) {
        if (auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
        fail_mismatch("BOOLEAN", v);
    }
};

template <>
struct ValueDecode<double> {
    static double decode(const Value& v) {
        if (auto* d = std::get_if<double>(&v)) return *d;
        if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
        fail_mismatch("REAL", v);
    }
};

template <class T>
struct ValueDecode<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(const Value& v) {
        auto* i = std::get_if<std::int64_t>(&v);
        if (!i) fail_mismatch("INTEGER", v);
        if (!std::in_range<T>(*i)) throw ValueDecodeFailure("out of range integral type conversion attempted");
        return static_cast<T>(*i);
    }
};

template <class T>
struct ValueDecode<std::optional<T>> {
    static std::optional<T> decode(const Value& v) {
        if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
        return ValueDecode<T>::decode(v);
    }
};

// One result row, read into memory. Columns are found by name (as the SELECT names them) or by position.
class Row {
public:
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    // NULL into a non-optional type, a type mismatch or an out-of-range integer fail with
    // "error occurred while decoding column ..."; an unknown name with "no column found for name: ...".
    template <class T>
    T get(std::string_view column) const {
        std::size_t i = index_of(column);
        return decode<T>(i, [&] { return "\"" + std::string(column) + "\""; });
    }
    template <class T>
    T get(std::size_t index) const {
        if (index >= values_.size()) throw SqlError::column_not_found(std::to_string(index));
        return decode<T>(index, [&] { return std::to_string(index); });
    }

    const Value& value(std::string_view column) const { return values_[index_of(column)]; }
    const Value& value_at(std::size_t index) const { return values_.at(index); }
    // The value itself, moved out (the row holds none there after): for a row read once into something else.
    Value take_at(std::size_t index) { return std::move(values_.at(index)); }
    bool is_null(std::string_view column) const { return std::holds_alternative<std::monostate>(value(column)); }
    std::size_t size() const { return values_.size(); }
    const std::vector<std::string>& columns() const { return *columns_; }

private:
    std::size_t index_of(std::string_view column) const;
    template <class T, class Label>
    T decode(std::size_t i, Label label) const {
        const Value& v = values_[i];
        try {
            if constexpr (!std::is_same_v<T, Value>) {
                if (std::holds_alternative<std::monostate>(v) && !is_optional<T>::value)
                    throw ValueDecodeFailure("unexpected null; try decoding as an `Option`");
            }
            return ValueDecode<T>::decode(v);
        } catch (const ValueDecodeFailure& e) {
            throw SqlError::column_decode(label(), e.what());
        }
    }
    template <class T>
    struct is_optional : std::false_type {};
    template <class T>
    struct is_optional<std::optional<T>> : std::true_type {};

    std::shared_ptr<const std::vector<std::string>> columns_;
    std::vector<Value> values_;
};

struct ExecResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_rowid = 0;
};

// A prepared statement, finalised when it goes. Binding again resets it, so one statement serves a loop:
//   auto insert = tx.prepare("INSERT INTO t (a, b) VALUES (?, ?)");
//   for (const auto& x : xs) insert.execute(x.a, x.b);
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(std::span<const Param> params);
    // True while a row is ready.
    bool step();
    Row row();

    template <class... P>
    void execute(const P&... p) {
        std::array<Param, sizeof...(P)> ps{to_param(p)...};
        bind(ps);
        while (step()) {
        }
    }
    // The first row, if any.
    template <class... P>
    std::optional<Row> query_optional(const P&... p) {
        std::array<Param, sizeof...(P)> ps{to_param(p)...};
        bind(ps);
        std::optional<Row> first;
        if (step()) first = row();
        reset();
        return first;
    }
    // Ends a run early (a read left open would hold its snapshot of the database).
    void reset();

private:
    void read_columns();
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::shared_ptr<const std::vector<std::string>> columns_;
    int reprepared_ = 0;
};

// The variadic surface shared by a connection and the pool: parameters are bound in order to the "?" of the SQL.
template <class Self>
class SqlApi {
public:
    template <class... P>
    std::vector<Row> query(std::string_view sql, const P&... p) {
        std::array<Param, sizeof...(P)> ps{to_param(p)...};
        return self().query_params(sql, ps);
    }
    // The first row, if any; reads no further.
    template <class... P>
    std::optional<Row> query_optional(std::string_view sql, const P&... p) {
        std::array<Param, sizeof...(P)> ps{to_param(p)...};
        return self().query_optional_params(sql, ps);
    }
    // The first row; none fails with "no rows returned by a query that expected to return at least one row".
    template <class... P>
    Row query_one(std::string_view sql, const P&... p) {
        auto row = query_optional(sql, p...);
        if (!row) throw SqlError::row_not_found();
        return std::move(*row);
    }
    // The first column of the first row.
    template <class T, class... P>
    T query_scalar(std::string_view sql, const P&... p) {
        return query_one(sql, p...).template get<T>(std::size_t{0});
    }
    template <class... P>
    ExecResult execute(std::string_view sql, const P&... p) {
        std::array<Param, sizeof...(P)> ps{to_param(p)...};
        return self().execute_params(sql, ps);
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

// One open SQLite connection: foreign keys on, write-ahead log, busy timeout. Used by one thread at a time.
class Connection : public SqlApi<Connection> {
public:
    Connection(const std::filesystem::path& file, std::chrono::milliseconds busy_timeout);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::vector<Row> query_params(std::string_view sql, std::span<const Param> params);
    std::optional<Row> query_optional_params(std::string_view sql, std::span<const Param> params);
    ExecResult execute_params(std::string_view sql, std::span<const Param> params);
    // Runs every statement of a text, without parameters.
    void execute_script(std::string_view sql);
    // A statement to run many times (see Statement).
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }

    // Runs body(*this) in a transaction (a savepoint when one is already open): committed when body returns,
    // rolled back when it throws. Writers start it IMMEDIATE, so they queue on the busy timeout instead of failing.
    template <class F>
    auto transaction(F&& body) -> decltype(body(*this)) {
        const bool nested = in_transaction();
        execute_script(nested ? "SAVEPOINT k5_tx" : "BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(body(*this))>) {
                body(*this);
                execute_script(nested ? "RELEASE k5_tx" : "COMMIT");
            } else {
                auto result = body(*this);
                execute_script(nested ? "RELEASE k5_tx" : "COMMIT");
                return result;
            }
        } catch (...) {
            rollback_quietly(nested);
            throw;
        }
    }

    bool in_transaction() const;
    sqlite3* handle() const { return db_; }

private:
    // A statement kept for the next call with the same text; reset when the call is done, so no read is left
    // holding its snapshot.
    class KeptStatement {
    public:
        explicit KeptStatement(Statement& st) : st_(st) {}
        ~KeptStatement() { st_.reset(); }
        KeptStatement(const KeptStatement&) = delete;
        KeptStatement& operator=(const KeptStatement&) = delete;
        Statement* operator->() const { return &st_; }

    private:
        Statement& st_;
    };
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Preparing costs more than running most of this app's statements; the texts in use are few.
    static constexpr std::size_t kMaxKeptStatements = 128;
    KeptStatement kept(std::string_view sql);

    void rollback_quietly(bool nested) noexcept;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> kept_;
};

struct PoolOptions {
    std::size_t max_connections = 5;
    std::chrono::milliseconds acquire_timeout{30000};
    std::chrono::milliseconds busy_timeout{5000};
};

// A bounded pool of connections to one database file. The first connection is opened at once (creating the
// file when missing); the others when concurrent users need them. Shared by reference among services.
class Pool : public SqlApi<Pool> {
    struct Shared;

public:
    // A connection lent out of the pool; it goes back when the lease goes.
    class Lease {
    public:
        Lease(std::shared_ptr<Shared> shared, std::unique_ptr<Connection> conn);
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_.get(); }

    private:
        std::shared_ptr<Shared> shared_;
        std::unique_ptr<Connection> conn_;
    };

    // Throws SqlError when the first connection cannot be opened.
    static std::shared_ptr<Pool> open(const std::filesystem::path& file, PoolOptions options = {});

    // Waits up to the acquire timeout, then fails with "pool timed out while waiting for an open connection".
    Lease acquire();

    std::vector<Row> query_params(std::string_view sql, std::span<const Param> params) {
        return acquire()->query_params(sql, params);
    }
    std::optional<Row> query_optional_params(std::string_view sql, std::span<const Param> params) {
        return acquire()->query_optional_params(sql, params);
    }
    ExecResult execute_params(std::string_view sql, std::span<const Param> params) {
        return acquire()->execute_params(sql, params);
    }
    void execute_script(std::string_view sql) { acquire()->execute_script(sql); }
    template <class F>
    auto transaction(F&& body) {
        Lease c = acquire();
        return c->transaction(std::forward<F>(body));
    }

    const std::filesystem::path& file() const;

    explicit Pool(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace k5::db
