#pragma once
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/secret.hpp"
#include "profile/active_profile.hpp"
#include "profile/db/database.hpp"
#include "vault/vault_kind.hpp"

namespace k5::vault {

// A create or update input: one value per input field of the kind, in field order. Texts as sent, NULL for
// an absent optional text, 0 or 1 for a flag, the port as an integer; a secret field's text (none when an
// optional one is absent) is held apart from the bound values, where it is wiped when the input goes.
using InputValue = std::variant<db::Value, std::optional<SecretText>>;
using InputValues = std::vector<InputValue>;

// From an object by key or an array of the values in field order. Throws DecodeError with the JSON
// reader's text; nothing is checked beyond the JSON types.
InputValues read_input(const VaultKind& kind, const Json& input);

// The five commands every kind has. Each takes the unlocked active profile first and answers records as
// JSON objects with every key, secrets decrypted. Failures: AppError (no open profile, locked profile,
// encryption) and db::SqlError, whose detail is the SQL layer's own text.

// Inserts with a new id, then answers get_record for it.
Json create_record(const ActiveProfile& active, const VaultKind& kind, const InputValues& input);
// Rewrites every written column (an absent optional clears it; an item's project never changes), then
// answers get_record, which fails for an id that names no row.
Json update_record(const ActiveProfile& active, const VaultKind& kind, const std::string& id, const InputValues& input);
// project_id only for kinds listed by project.
Json list_records(const ActiveProfile& active, const VaultKind& kind, const std::optional<std::string>& project_id);
Json get_record(const ActiveProfile& active, const VaultKind& kind, const std::string& id);
// Writes records under their own ids in one transaction: a row with the id is rewritten, else one is
// inserted. Every secret is encrypted before anything is written.
using KeptRecord = std::pair<std::string, InputValues>;
void restore_records(const ActiveProfile& active, const VaultKind& kind, const std::vector<KeptRecord>& records);
// Whether a row went or not. A project takes its items with it in the same statement (ON DELETE CASCADE).
void delete_record(const ActiveProfile& active, const VaultKind& kind, const std::string& id);

}  // namespace k5::vault
