#include "sync/profile_rows.hpp"

#include <iterator>
#include <utility>

#include "core/app_error.hpp"
#include "profile/base64.hpp"

namespace k5::sync {
namespace {

Json opened(crypto::BulkCipher& cipher, Sealing sealing, const db::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    std::optional<std::vector<std::uint8_t>> sealed;
    if (sealing == Sealing::bytes) {
        sealed = db::ValueDecode<db::Blob>::decode(v);
    } else if (const auto* text = std::get_if<std::string>(&v)) {
        sealed = base64_decode_canonical(*text);
        if (!sealed) return *text;  // stored before values were sealed
    }
    try {
        return std::string(cipher.decrypt(*sealed).view());
    } catch (const AppError&) {
        // A value this profile cannot open is unreadable here too: it travels as none rather than stop the sync.
        if (sealing == Sealing::base64) return std::get<std::string>(v);
        return nullptr;
    }
}

Json json_of(db::Value&& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return std::move(*s);
    if (const auto* b = std::get_if<db::Blob>(&v)) return Json{{"base64", base64_encode(*b)}};
    return nullptr;
}

// The stored value of one document field: sealed again where the column is, blobs decoded.
db::Value stored(crypto::BulkCipher& cipher, Sealing sealing, const Json& j) {
    if (j.is_null()) return std::monostate{};
    if (sealing != Sealing::none) {
        if (!j.is_string()) throw AppError::invalid_input("A synced secret is not text");
        auto bytes = cipher.encrypt(j.get_ref<const std::string&>());
        if (sealing == Sealing::bytes) return bytes;
        return base64_encode(bytes);
    }
    if (j.is_boolean()) return std::int64_t{j.get<bool>() ? 1 : 0};
    if (j.is_number_integer()) return j.get<std::int64_t>();
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) return j.get<std::string>();
    if (j.is_object() && j.contains("base64") && j["base64"].is_string())
        if (auto b = base64_decode_canonical(j["base64"].get<std::string>())) return *b;
    throw AppError::invalid_input("A synced field has a value of an unknown type");
}

}  // namespace

db::Statement& ProfileRows::statement(const std::string& sql) {
    flush();  // every read or delete sees the rows written before it
    auto& slot = statements_[sql];
    if (!slot) slot = std::make_unique<db::Statement>(db_.handle(), sql);
    return *slot;
}

const std::vector<std::string>& ProfileRows::columns_of(std::string_view table) {
    auto at = columns_.find(table);
    if (at != columns_.end()) return at->second;
    std::vector<std::string> out;
    for (const auto& r : db_.query("SELECT name FROM pragma_table_info(?)", table))
        out.push_back(r.get<std::string>(0));
    return columns_.emplace(std::string(table), std::move(out)).first->second;
}

Json ProfileRows::document_of(const SyncedTable& table, db::Row&& row) {
    Json doc = Json::object();
    // Column names are unique: appended without the search for an existing key every insert makes.
    auto& fields = doc.get_ref<Json::object_t&>();
    fields.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& column = row.columns()[i];
        const auto sealing = table.sealing_of(column);
        auto value = row.take_at(i);  // texts moved, not copied: a first sync reads every row
        fields.emplace_back(column,
                            sealing == Sealing::none ? json_of(std::move(value)) : opened(cipher_, sealing, value));
    }
    return doc;
}

std::optional<Json> ProfileRows::read(const SyncedTable& table, std::string_view id) {
    auto row = statement("SELECT * FROM " + std::string(table.name) + " WHERE id = ?").query_optional(id);
    if (!row) return std::nullopt;
    return document_of(table, std::move(*row));
}

std::vector<std::pair<std::string, Json>> ProfileRows::read_all(const SyncedTable& table) {
    auto& all = statement("SELECT * FROM " + std::string(table.name));
    all.bind({});
    std::vector<std::pair<std::string, Json>> out;
    while (all.step()) {
        auto row = all.row();
        auto id = row.get<std::string>("id");
        out.emplace_back(std::move(id), document_of(table, std::move(row)));
    }
    return out;
}

// The upsert of the columns marked in `given` ('1' for each column of the table the document has, in the
// table's order), made once per table and set of columns.
// The upsert of `rows` rows of the columns marked in `given` ('1' for each column of the table the document
// has, in the table's order), made once per table, set of columns and number of rows.
db::Statement& ProfileRows::upsert(const SyncedTable& table, const std::string& given, std::size_t rows) {
    const auto& columns = columns_of(table.name);
    auto& slot = upserts_[std::string(table.name) + ':' + given + ':' + std::to_string(rows)];
    if (slot) return *slot;
    std::string sql = "INSERT INTO " + std::string(table.name) + " (id", marks = "(?", updates;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (given[i] != '1') continue;
        sql.append(", ").append(columns[i]);
        marks += ", ?";
        updates.append(updates.empty() ? "" : ", ").append(columns[i]).append(" = excluded.").append(columns[i]);
    }
    marks += ')';
    sql += ") VALUES " + marks;
    for (std::size_t row = 1; row < rows; ++row) sql += ", " + marks;
    sql += " ON CONFLICT(id) DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
    slot = std::make_unique<db::Statement>(db_.handle(), sql);
    return *slot;
}

void ProfileRows::write(const SyncedTable& table, std::string_view id, const Json& document) {
    const auto& columns = columns_of(table.name);
    std::string given(columns.size(), '0');
    std::vector<db::Value> values{std::string(id)};
    if (!document.is_object()) throw AppError::invalid_input("A synced record is not an object");
    // A document lists its fields in its table's order, unless a peer's schema differs: each column is
    // looked for where the last one was found before it is searched for.
    const auto& fields = document.get_ref<const Json::object_t&>();
    auto next = fields.begin();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Json* value = nullptr;
        if (next != fields.end() && next->first == columns[i])
            value = &(next++)->second;
        else if (const auto found = fields.find(columns[i]); found != fields.end())
            value = &found->second;
        if (!value || columns[i] == "id") continue;
        given[i] = '1';
        values.push_back(stored(cipher_, table.sealing_of(columns[i]), *value));
    }
    if (pending_rows_ && (pending_table_ != &table || pending_given_ != given)) flush();
    pending_table_ = &table;
    pending_given_ = std::move(given);
    std::move(values.begin(), values.end(), std::back_inserter(pending_));
    if (++pending_rows_ == kRowsAtOnce) flush();
}

void ProfileRows::flush() {
    if (!pending_rows_) return;
    const auto values = std::move(pending_);
    pending_.clear();
    const auto rows = std::exchange(pending_rows_, 0);
    std::vector<db::Param> params;
    params.reserve(values.size());
    for (const auto& v : values) params.push_back(db::to_param(v));
    auto& statement = upsert(*pending_table_, pending_given_, rows);
    statement.bind(params);
    while (statement.step()) {
    }
}

void ProfileRows::remove(const SyncedTable& table, std::string_view id) {
    statement("DELETE FROM " + std::string(table.name) + " WHERE id = ?").execute(id);
}

bool ProfileRows::exists(std::string_view table, std::string_view id) {
    return statement("SELECT 1 FROM " + std::string(table) + " WHERE id = ?").query_optional(id).has_value();
}

std::vector<std::string> ProfileRows::ids_where(const SyncedTable& table, std::string_view column,
                                                std::string_view value) {
    auto& select = statement("SELECT id FROM " + std::string(table.name) + " WHERE " + std::string(column) + " = ?");
    const std::array<db::Param, 1> params{value};
    select.bind(params);
    std::vector<std::string> out;
    while (select.step()) out.push_back(select.row().get<std::string>(0));
    return out;
}

}  // namespace k5::sync
