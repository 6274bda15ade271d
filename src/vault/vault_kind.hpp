#pragma once
#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace k5::vault {

// How a column is read, written and answered.
enum class FieldType {
    Text,            // required plain text
    OptionalText,    // plain text or NULL; the empty text is kept as sent
    Secret,          // required, stored encrypted (encrypt_field / decrypt_field)
    OptionalSecret,  // stored encrypted or NULL (encrypt_optional_field / decrypt_optional_field)
    Flag,            // boolean column; in an input optional, absent or null meaning false
    Port,            // unsigned 16-bit integer
};

enum class FieldUse {
    RecordOnly,  // answered, never taken from the input
    Inserted,    // taken from the input by create only (an item's project)
    Written,     // taken from the input by create and update
};

struct VaultField {
    const char* key;     // input and record key
    const char* column;  // table column
    FieldType type;
    FieldUse use;
};

// One kind of vault record. Its commands are "create_vault_<singular>", "update_vault_<singular>",
// "list_vault_<plural>", "get_vault_<singular>" and "delete_vault_<singular>".
struct VaultKind {
    std::string_view singular;
    std::string_view plural;
    std::string_view input_name;  // named by the input's decoding errors
    // The table's columns between `id` and the two timestamps, in table order, which is also the order of
    // the record's keys, of the input's keys and of the statements' placeholders.
    std::span<const VaultField> fields;
    // INSERT binds the new id, then every input field; UPDATE binds the written fields, then the id.
    std::string_view insert_sql;
    std::string_view update_sql;
    std::string_view list_sql;  // binds the project id when the kind belongs to projects
    std::string_view get_sql;
    std::string_view delete_sql;
    bool listed_by_project = true;

    constexpr std::size_t input_size() const {
        return static_cast<std::size_t>(std::count_if(
            fields.begin(), fields.end(), [](const VaultField& f) { return f.use != FieldUse::RecordOnly; }));
    }
};

extern const VaultKind projects;
extern const VaultKind notes;
extern const VaultKind credentials;
extern const VaultKind ssh_records;
extern const VaultKind api_keys;
extern const VaultKind commands;
extern const VaultKind snippets;
extern const VaultKind layouts;
extern const VaultKind sync_pairs;

}  // namespace k5::vault
