/*
 * Holds the fixed list of tables that sync keeps. For each table it gives the name, the columns
 * holding sealed values and how they are sealed (raw bytes or Base64 text), and the columns that
 * link to a parent table. synced_tables() hands out the whole list in this order, and
 * ensure_capture_triggers makes triggers for each entry. synced_table finds one entry by its kind.
 */
#include "sync/synced_tables.hpp"

namespace k5::sync {
namespace {

using enum Sealing;

constexpr SealedColumn kServerSecrets[] = {
    {"encrypted_password", bytes}, {"encrypted_private_key", bytes}, {"encrypted_key_passphrase", bytes}};
constexpr SealedColumn kSnippetSecrets[] = {{"body", base64}};
constexpr SealedColumn kLayoutSecrets[] = {{"layout", base64}};
constexpr SealedColumn kNoteSecrets[] = {{"content", base64}};
constexpr SealedColumn kCredentialSecrets[] = {{"password", base64}, {"notes", base64}};
constexpr SealedColumn kSshRecordSecrets[] = {{"password", base64}, {"private_key", base64}, {"notes", base64}};
constexpr SealedColumn kApiKeySecrets[] = {{"key_value", base64}, {"notes", base64}};
constexpr SealedColumn kCommandSecrets[] = {{"command", base64}, {"description", base64}};
constexpr SealedColumn kJobSecrets[] = {{"request", bytes}};

// A folder links to its parent folder through parent_id; servers link to folders, and each vault
// item kind links to vault_projects.
constexpr ParentLink kFolderParent[] = {{"parent_id", "folders", true}};
constexpr ParentLink kServerParent[] = {{"folder_id", "folders", false}};
constexpr ParentLink kProjectParent[] = {{"project_id", "vault_projects", true}};

constexpr SyncedTable kTables[] = {
    {"folders", {}, kFolderParent},
    {"servers", kServerSecrets, kServerParent},
    {"port_forwards", {}, {}},
    {"snippets", kSnippetSecrets, {}},
    {"saved_layouts", kLayoutSecrets, {}},
    {"vault_projects", {}, {}},
    {"vault_notes", kNoteSecrets, kProjectParent},
    {"vault_credentials", kCredentialSecrets, kProjectParent},
    {"vault_ssh_records", kSshRecordSecrets, kProjectParent},
    {"vault_api_keys", kApiKeySecrets, kProjectParent},
    {"vault_commands", kCommandSecrets, kProjectParent},
    {"worker_jobs", kJobSecrets, {}},
    {"trusted_host_keys", {}, {}},
    {"profile_preferences", {}, {}, true},
};

}  // namespace

// A column not listed in `sealed` reads as none: for servers, "encrypted_password" gives bytes,
// and any unlisted column gives none.
Sealing SyncedTable::sealing_of(std::string_view column) const {
    for (const auto& s : sealed)
        if (s.column == column) return s.sealing;
    return Sealing::none;
}

std::span<const SyncedTable> synced_tables() { return kTables; }

// A linear search over the static array. The pointer it returns stays valid for the program's
// lifetime; an unknown kind gives nullptr.
const SyncedTable* synced_table(std::string_view kind) {
    for (const auto& t : kTables)
        if (t.name == kind) return &t;
    return nullptr;
}

}  // namespace k5::sync
