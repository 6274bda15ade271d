/*
 * Runs the five commands and restore generically for any VaultKind. Input goes from read_input to
 * seal_input, which encrypts the secrets and leaves the other values as they are, and then to the
 * kind's SQL. Answers go from decode_row, which builds a JSON object with secrets still encrypted,
 * to open_secrets, which decrypts them. Every command takes the unlocked profile through
 * get_unlocked and uses its database pool.
 */
#include "vault/vault_records.hpp"

#include <cstdint>

#include "core/ids.hpp"
#include "core/json_decode.hpp"
#include "vault/field_crypto.hpp"

namespace k5::vault {

namespace {

// RecordOnly fields are skipped, and the input index advances only past input fields.
bool is_input(const VaultField& f) { return f.use != FieldUse::RecordOnly; }

// An absent text becomes the std::monostate alternative of db::Value.
db::Value to_value(std::optional<std::string> text) {
    if (!text) return std::monostate{};
    return std::move(*text);
}

// An absent text becomes JSON null.
Json to_json(std::optional<std::string> text) { return text ? Json(std::move(*text)) : Json(); }

// The bound values of the input fields: secrets encrypted one after the other in field order, so that the
// first failure stops before anything is written.
std::vector<db::Value> seal_input(const ActiveProfile& active, const VaultKind& kind, const InputValues& input) {
    std::vector<db::Value> out;
    std::size_t i = 0;
    for (const VaultField& f : kind.fields) {
        if (!is_input(f)) continue;
        // input.at throws std::out_of_range if the input holds fewer values than the kind has
        // input fields.
        const InputValue& v = input.at(i++);
        const auto* secret = std::get_if<std::optional<SecretText>>(&v);
        if (!secret) {
            out.push_back(std::get<db::Value>(v));
        } else if (f.type == FieldType::Secret) {
            // A Secret field's optional is always filled by read_input, which reads it as
            // required, so value() has something to return.
            out.emplace_back(encrypt_field(active, secret->value().view()));
        } else {
            // An absent optional secret stays absent and is bound as NULL.
            out.push_back(to_value(encrypt_optional_field(active, view_of(*secret))));
        }
    }
    return out;
}

// A template so that the same binding works on the pool and on the transaction connection that
// restore_records uses.
template <class Db>
void execute(Db& db, std::string_view sql, const std::vector<db::Value>& values) {
    std::vector<db::Param> params;
    params.reserve(values.size());
    for (const db::Value& v : values) params.push_back(db::to_param(v));
    db.execute_params(sql, params);
}

// The sealed values an UPDATE binds: the written ones, then the id.
std::vector<db::Value> update_values(const VaultKind& kind, std::vector<db::Value> sealed, const std::string& id) {
    std::vector<db::Value> values;
    std::size_t i = 0;
    for (const VaultField& f : kind.fields) {
        if (!is_input(f)) continue;
        // sealed is indexed by input position, and Inserted fields are skipped. For notes,
        // [project, title, content, pinned] becomes [title, content, pinned, id].
        if (f.use == FieldUse::Written) values.push_back(std::move(sealed[i]));
        ++i;
    }
    values.emplace_back(id);
    return values;
}

// The record with secrets still in their stored form; a column that does not fit its type fails with the
// SQL layer's decoding text.
Json decode_row(const VaultKind& kind, const db::Row& row) {
    Json record = Json::object();
    // Keys are added in this order: id, each field in table order, then createdAt and updatedAt.
    record["id"] = row.get<std::string>("id");
    for (const VaultField& f : kind.fields) {
        switch (f.type) {
            case FieldType::Text:
            case FieldType::Secret:
                record[f.key] = row.get<std::string>(f.column);
                break;
            case FieldType::OptionalText:
            case FieldType::OptionalSecret:
                record[f.key] = to_json(row.get<std::optional<std::string>>(f.column));
                break;
            case FieldType::Flag:
                record[f.key] = row.get<bool>(f.column);
                break;
            case FieldType::Port:
                record[f.key] = row.get<std::uint16_t>(f.column);
                break;
        }
    }
    record["createdAt"] = row.get<std::string>("created_at");
    record["updatedAt"] = row.get<std::string>("updated_at");
    return record;
}

void open_secrets(const ActiveProfile& active, const VaultKind& kind, Json& record) {
    for (const VaultField& f : kind.fields) {
        // Every field key exists here, because decode_row set one for every field.
        Json& value = record[f.key];
        if (f.type == FieldType::Secret) {
            value = decrypt_field(active, value.get<std::string>());
        } else if (f.type == FieldType::OptionalSecret) {
            value = to_json(decrypt_optional_field(
                active, value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>())));
        }
    }
}

}  // namespace

// The reader is told how many input fields to expect; snippets expect 4, and projects also expect
// 4 because archived is not counted.
InputValues read_input(const VaultKind& kind, const Json& input) {
    RecordReader reader(input, std::string(kind.input_name), kind.input_size());
    InputValues values;
    for (const VaultField& f : kind.fields) {
        if (!is_input(f)) continue;
        switch (f.type) {
            case FieldType::Text:
                values.emplace_back(db::Value(reader.required<std::string>(f.key)));
                break;
            case FieldType::Secret:
                values.emplace_back(std::optional(reader.required<SecretText>(f.key)));
                break;
            case FieldType::OptionalText:
                values.emplace_back(to_value(reader.optional<std::string>(f.key)));
                break;
            case FieldType::OptionalSecret:
                values.emplace_back(reader.optional<SecretText>(f.key));
                break;
            case FieldType::Flag:
                // A flag that is absent or null is read as false and bound as the integer 0.
                values.emplace_back(db::Value(std::int64_t{reader.optional<bool>(f.key).value_or(false)}));
                break;
            case FieldType::Port:
                values.emplace_back(db::Value(std::int64_t{reader.required<std::uint16_t>(f.key)}));
                break;
        }
    }
    return values;
}

Json create_record(const ActiveProfile& active, const VaultKind& kind, const InputValues& input) {
    std::string id = new_uuid_v4();
    auto profile = active.get_unlocked();
    std::vector<db::Value> values = seal_input(active, kind, input);
    // The id goes first to match insert_sql, whose first placeholder is id.
    values.insert(values.begin(), id);
    execute(*profile->database->pool, kind.insert_sql, values);
    // The row is read back, so the answer carries the stored timestamps and the decrypted secrets,
    // exactly as get_record gives them.
    return get_record(active, kind, id);
}

Json update_record(const ActiveProfile& active, const VaultKind& kind, const std::string& id,
                   const InputValues& input) {
    auto profile = active.get_unlocked();
    execute(*profile->database->pool, kind.update_sql, update_values(kind, seal_input(active, kind, input), id));
    return get_record(active, kind, id);
}

void restore_records(const ActiveProfile& active, const VaultKind& kind, const std::vector<KeptRecord>& records) {
    auto profile = active.get_unlocked();
    std::vector<std::pair<std::string, std::vector<db::Value>>> sealed;
    // All records are sealed before the transaction starts, so one encryption failure writes
    // nothing at all.
    for (const auto& [id, input] : records) sealed.emplace_back(id, seal_input(active, kind, input));
    profile->database->pool->transaction([&](db::Connection& tx) {
        for (auto& [id, values] : sealed) {
            // For an id that already exists, update_values leaves project_id out, so the row keeps
            // its current project. A new id is inserted with the id taken from the backup.
            if (!tx.query(kind.get_sql, id).empty()) {
                execute(tx, kind.update_sql, update_values(kind, std::move(values), id));
            } else {
                values.insert(values.begin(), id);
                execute(tx, kind.insert_sql, values);
            }
        }
    });
}

Json list_records(const ActiveProfile& active, const VaultKind& kind, const std::optional<std::string>& project_id) {
    auto profile = active.get_unlocked();
    db::Pool& pool = *profile->database->pool;
    std::vector<db::Row> rows =
        kind.listed_by_project ? pool.query(kind.list_sql, project_id.value()) : pool.query(kind.list_sql);
    Json records = Json::array();
    for (const db::Row& row : rows) records.push_back(decode_row(kind, row));
    // Every row is decoded before any secret is decrypted.
    for (Json& record : records) open_secrets(active, kind, record);
    return records;
}

Json get_record(const ActiveProfile& active, const VaultKind& kind, const std::string& id) {
    auto profile = active.get_unlocked();
    Json record = decode_row(kind, profile->database->pool->query_one(kind.get_sql, id));
    open_secrets(active, kind, record);
    return record;
}

void delete_record(const ActiveProfile& active, const VaultKind& kind, const std::string& id) {
    auto profile = active.get_unlocked();
    // The statement runs whether or not a row has the id, and nothing reports how many rows went.
    profile->database->pool->execute(kind.delete_sql, id);
}

}  // namespace k5::vault
