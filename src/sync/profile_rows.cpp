#include "sync/profile_rows.hpp"

#include "core/app_error.hpp"
#include "profile/base64.hpp"

namespace k5::sync {
namespace {

std::vector<std::string> columns_of(db::Connection& db, std::string_view table) {
    std::vector<std::string> out;
    for (const auto& r : db.query("SELECT name FROM pragma_table_info(?)", table)) out.push_back(r.get<std::string>(0));
    return out;
}

Json opened(const CryptoService& crypto, Sealing sealing, const db::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    std::optional<std::vector<std::uint8_t>> sealed;
    if (sealing == Sealing::bytes) {
        sealed = db::ValueDecode<db::Blob>::decode(v);
    } else if (const auto* text = std::get_if<std::string>(&v)) {
        sealed = base64_decode_canonical(*text);
        if (!sealed) return *text;  // stored before values were sealed
    }
    try {
        return std::string(crypto::decrypt(crypto, *sealed).view());
    } catch (const AppError&) {
        // A value this profile cannot open is unreadable here too: it travels as none rather than stop the sync.
        if (sealing == Sealing::base64) return std::get<std::string>(v);
        return nullptr;
    }
}

Json json_of(const db::Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* b = std::get_if<db::Blob>(&v)) return Json{{"base64", base64_encode(*b)}};
    return nullptr;
}

// The stored value of one document field: sealed again where the column is, blobs decoded.
db::Value stored(const CryptoService& crypto, Sealing sealing, const Json& j) {
    if (j.is_null()) return std::monostate{};
    if (sealing != Sealing::none) {
        if (!j.is_string()) throw AppError::invalid_input("A synced secret is not text");
        auto bytes = crypto::encrypt(crypto, j.get_ref<const std::string&>());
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

std::optional<Json> read_row(db::Connection& db, const CryptoService& crypto, const SyncedTable& table,
                             std::string_view id) {
    auto row = db.query_optional("SELECT * FROM " + std::string(table.name) + " WHERE id = ?", id);
    if (!row) return std::nullopt;
    Json doc = Json::object();
    for (std::size_t i = 0; i < row->size(); ++i) {
        const auto& column = row->columns()[i];
        const auto sealing = table.sealing_of(column);
        const auto& value = row->value(column);
        doc[column] = sealing == Sealing::none ? json_of(value) : opened(crypto, sealing, value);
    }
    return doc;
}

std::vector<std::string> row_ids(db::Connection& db, const SyncedTable& table) {
    std::vector<std::string> out;
    for (const auto& r : db.query("SELECT id FROM " + std::string(table.name))) out.push_back(r.get<std::string>(0));
    return out;
}

void write_row(db::Connection& db, const CryptoService& crypto, const SyncedTable& table, std::string_view id,
               const Json& document) {
    std::vector<std::string> names{"id"};
    std::vector<db::Value> values{std::string(id)};
    for (const auto& column : columns_of(db, table.name)) {
        if (column == "id" || !document.contains(column)) continue;
        names.push_back(column);
        values.push_back(stored(crypto, table.sealing_of(column), document[column]));
    }
    std::string sql = "INSERT INTO " + std::string(table.name) + " (", marks, updates;
    for (std::size_t i = 0; i < names.size(); ++i) {
        sql += (i ? ", " : "") + names[i];
        marks += i ? ", ?" : "?";
        if (i) updates += (i > 1 ? ", " : "") + names[i] + " = excluded." + names[i];
    }
    sql += ") VALUES (" + marks + ") ON CONFLICT(id) DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
    std::vector<db::Param> params;
    for (const auto& v : values) params.push_back(db::to_param(v));
    db.execute_params(sql, params);
}

void delete_row(db::Connection& db, const SyncedTable& table, std::string_view id) {
    db.execute("DELETE FROM " + std::string(table.name) + " WHERE id = ?", id);
}

bool row_exists(db::Connection& db, std::string_view table, std::string_view id) {
    return db.query_optional("SELECT 1 FROM " + std::string(table) + " WHERE id = ?", id).has_value();
}

}  // namespace k5::sync
