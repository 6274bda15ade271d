/*
 * Defines the nine vault record kinds as constant tables. Each kind pairs a field list (JSON key,
 * column, type, use) with its insert, update, list, get and delete SQL, and the record functions
 * drive every command from these. Field order must match the placeholders: insert_sql binds the
 * id, then every non-RecordOnly field; update_sql binds the Written fields, then the id. Kinds
 * that belong to a project list by project_id, while profile-level kinds set listed_by_project
 * false and their list_sql has no placeholder.
 */
#include "vault/vault_kind.hpp"

namespace k5::vault {

using enum FieldType;
using enum FieldUse;

namespace {

// Inserted, so create binds it but update skips it; an item's project therefore never changes. It
// comes first in every item table, matching project_id right after id in each insert_sql.
constexpr VaultField kProjectId{"projectId", "project_id", Text, Inserted};

// archived is RecordOnly: it is answered but never read from input. The input is therefore 4
// fields, insert binds 5 values (id plus 4) and update binds 4 plus the id. list_sql shows only
// archived = 0.
constexpr VaultField kProjectFields[] = {{"name", "name", Text, Written},
                                         {"description", "description", OptionalText, Written},
                                         {"icon", "icon", OptionalText, Written},
                                         {"color", "color", OptionalText, Written},
                                         {"archived", "archived", Flag, RecordOnly}};

// The input is 4 fields. Insert binds 5 values; update binds title, content and pinned plus the id
// (4), because the project id is Inserted only. An absent pinned becomes 0.
constexpr VaultField kNoteFields[] = {kProjectId,
                                      {"title", "title", Text, Written},
                                      {"content", "content", OptionalSecret, Written},
                                      {"pinned", "pinned", Flag, Written}};

// Six input fields: insert binds 7 values (id plus 6); update binds the 5 written fields plus the
// id.
constexpr VaultField kCredentialFields[] = {kProjectId,
                                            {"name", "name", Text, Written},
                                            {"username", "username", OptionalText, Written},
                                            {"password", "password", OptionalSecret, Written},
                                            {"url", "url", OptionalText, Written},
                                            {"notes", "notes", OptionalSecret, Written}};

// Nine input fields give 10 insert placeholders and 8 plus the id for update. port is read as a
// 16-bit unsigned value and bound as an integer; authType is required plain text.
constexpr VaultField kSshRecordFields[] = {kProjectId,
                                           {"name", "name", Text, Written},
                                           {"host", "host", Text, Written},
                                           {"port", "port", Port, Written},
                                           {"username", "username", Text, Written},
                                           {"authType", "auth_type", Text, Written},
                                           {"password", "password", OptionalSecret, Written},
                                           {"privateKey", "private_key", OptionalSecret, Written},
                                           {"notes", "notes", OptionalSecret, Written}};

// keyValue is Secret, so it is required and always stored encrypted. notes may be NULL.
constexpr VaultField kApiKeyFields[] = {kProjectId,
                                        {"name", "name", Text, Written},
                                        {"keyValue", "key_value", Secret, Written},
                                        {"notes", "notes", OptionalSecret, Written}};

// Eight input fields give 9 insert placeholders and 7 written fields plus the id for update.
// command is a required secret; tags is plain optional text.
constexpr VaultField kCommandFields[] = {kProjectId,
                                         {"name", "name", Text, Written},
                                         {"command", "command", Secret, Written},
                                         {"description", "description", OptionalSecret, Written},
                                         {"shellType", "shell_type", OptionalText, Written},
                                         {"osType", "os_type", OptionalText, Written},
                                         {"riskLevel", "risk_level", OptionalText, Written},
                                         {"tags", "tags", OptionalText, Written}};

// No project field, so insert binds the id plus 4 values and update binds 4 plus the id. An absent
// runAtOnce is stored as 0.
constexpr VaultField kSnippetFields[] = {{"name", "name", Text, Written},
                                         {"body", "body", Secret, Written},
                                         {"description", "description", OptionalText, Written},
                                         {"runAtOnce", "run_at_once", Flag, Written}};

// The layout text is a required Secret, so it is stored encrypted; insert binds 3 values and
// update binds 2 plus the id.
constexpr VaultField kLayoutFields[] = {{"name", "name", Text, Written}, {"layout", "layout", Secret, Written}};
// Same shape as layouts: the pair text is encrypted, and there are 3 insert placeholders and 2
// plus the id for update.
constexpr VaultField kSyncPairFields[] = {{"name", "name", Text, Written}, {"pair", "pair", Secret, Written}};

}  // namespace

// listed_by_project is false because list_sql has no placeholder. Archived projects stay reachable
// through get_sql, just not through listing.
constinit const VaultKind projects{
    .singular = "project",
    .plural = "projects",
    .input_name = "VaultProjectInput",
    .fields = kProjectFields,
    .insert_sql = "INSERT INTO vault_projects (id, name, description, icon, color) VALUES (?, ?, ?, ?, ?)",
    .update_sql =
        "UPDATE vault_projects SET name = ?, description = ?, icon = ?, color = ?, "
        "updated_at = CURRENT_TIMESTAMP WHERE id = ?",
    .list_sql = "SELECT * FROM vault_projects WHERE archived = 0 ORDER BY name ASC",
    .get_sql = "SELECT * FROM vault_projects WHERE id = ?",
    .delete_sql = "DELETE FROM vault_projects WHERE id = ?",
    .listed_by_project = false,
};

// list_sql binds the project id and orders pinned notes first, then the newest by creation time.
constinit const VaultKind notes{
    .singular = "note",
    .plural = "notes",
    .input_name = "VaultNoteInput",
    .fields = kNoteFields,
    .insert_sql = "INSERT INTO vault_notes (id, project_id, title, content, pinned) VALUES (?, ?, ?, ?, ?)",
    .update_sql =
        "UPDATE vault_notes SET title = ?, content = ?, pinned = ?, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ?",
    .list_sql = "SELECT * FROM vault_notes WHERE project_id = ? ORDER BY pinned DESC, created_at DESC",
    .get_sql = "SELECT * FROM vault_notes WHERE id = ?",
    .delete_sql = "DELETE FROM vault_notes WHERE id = ?",
};

// Lists by project, ordered by name; the password and notes columns hold encrypted text or NULL.
constinit const VaultKind credentials{
    .singular = "credential",
    .plural = "credentials",
    .input_name = "VaultCredentialInput",
    .fields = kCredentialFields,
    .insert_sql =
        "INSERT INTO vault_credentials (id, project_id, name, username, password, url, notes) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
    .update_sql =
        "UPDATE vault_credentials SET name = ?, username = ?, password = ?, url = ?, notes = ?, "
        "updated_at = CURRENT_TIMESTAMP WHERE id = ?",
    .list_sql = "SELECT * FROM vault_credentials WHERE project_id = ? ORDER BY name ASC",
    .get_sql = "SELECT * FROM vault_credentials WHERE id = ?",
    .delete_sql = "DELETE FROM vault_credentials WHERE id = ?",
};

// private_key and password are both optional secrets, so either may be NULL whatever auth_type
// says.
constinit const VaultKind ssh_records{
    .singular = "ssh_record",
    .plural = "ssh_records",
    .input_name = "VaultSshRecordInput",
    .fields = kSshRecordFields,
    .insert_sql =
        "INSERT INTO vault_ssh_records (id, project_id, name, host, port, username, auth_type, password, "
        "private_key, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    .update_sql =
        "UPDATE vault_ssh_records SET name = ?, host = ?, port = ?, username = ?, auth_type = ?, "
        "password = ?, private_key = ?, notes = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
    .list_sql = "SELECT * FROM vault_ssh_records WHERE project_id = ? ORDER BY name ASC",
    .get_sql = "SELECT * FROM vault_ssh_records WHERE id = ?",
    .delete_sql = "DELETE FROM vault_ssh_records WHERE id = ?",
};

// Listed by project and ordered by name; update rewrites name, key_value and notes, but never
// project_id.
constinit const VaultKind api_keys{
    .singular = "api_key",
    .plural = "api_keys",
    .input_name = "VaultApiKeyInput",
    .fields = kApiKeyFields,
    .insert_sql = "INSERT INTO vault_api_keys (id, project_id, name, key_value, notes) VALUES (?, ?, ?, ?, ?)",
    .update_sql =
        "UPDATE vault_api_keys SET name = ?, key_value = ?, notes = ?, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ?",
    .list_sql = "SELECT * FROM vault_api_keys WHERE project_id = ? ORDER BY name ASC",
    .get_sql = "SELECT * FROM vault_api_keys WHERE id = ?",
    .delete_sql = "DELETE FROM vault_api_keys WHERE id = ?",
};

// update_sql sets 7 columns; every one is in the same order as the Written fields of
// kCommandFields.
constinit const VaultKind commands{
    .singular = "command",
    .plural = "commands",
    .input_name = "VaultCommandInput",
    .fields = kCommandFields,
    .insert_sql =
        "INSERT INTO vault_commands (id, project_id, name, command, description, shell_type, os_type, "
        "risk_level, tags) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
    .update_sql =
        "UPDATE vault_commands SET name = ?, command = ?, description = ?, shell_type = ?, os_type = ?, "
        "risk_level = ?, tags = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
    .list_sql = "SELECT * FROM vault_commands WHERE project_id = ? ORDER BY name ASC",
    .get_sql = "SELECT * FROM vault_commands WHERE id = ?",
    .delete_sql = "DELETE FROM vault_commands WHERE id = ?",
};

// Snippets belong to the profile, not to a project: the command palette offers them everywhere.
constinit const VaultKind snippets{
    .singular = "snippet",
    .plural = "snippets",
    .input_name = "SnippetInput",
    .fields = kSnippetFields,
    .insert_sql = "INSERT INTO snippets (id, name, body, description, run_at_once) VALUES (?, ?, ?, ?, ?)",
    .update_sql =
        "UPDATE snippets SET name = ?, body = ?, description = ?, run_at_once = ?, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ?",
    .list_sql = "SELECT * FROM snippets ORDER BY name ASC",
    .get_sql = "SELECT * FROM snippets WHERE id = ?",
    .delete_sql = "DELETE FROM snippets WHERE id = ?",
    .listed_by_project = false,
};

// A workspace's pane tree and what each pane shows, saved by name; the page reads and writes the layout text.
constinit const VaultKind layouts{
    .singular = "layout",
    .plural = "layouts",
    .input_name = "LayoutInput",
    .fields = kLayoutFields,
    .insert_sql = "INSERT INTO saved_layouts (id, name, layout) VALUES (?, ?, ?)",
    .update_sql = "UPDATE saved_layouts SET name = ?, layout = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
    .list_sql = "SELECT * FROM saved_layouts ORDER BY name ASC",
    .get_sql = "SELECT * FROM saved_layouts WHERE id = ?",
    .delete_sql = "DELETE FROM saved_layouts WHERE id = ?",
    .listed_by_project = false,
};

// Two folders kept in step, with how (direction, deletes, content check, schedule); the page reads and
// writes the pair's text, and the core runs it.
constinit const VaultKind sync_pairs{
    .singular = "sync_pair",
    .plural = "sync_pairs",
    .input_name = "SyncPairInput",
    .fields = kSyncPairFields,
    .insert_sql = "INSERT INTO sync_pairs (id, name, pair) VALUES (?, ?, ?)",
    .update_sql = "UPDATE sync_pairs SET name = ?, pair = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
    .list_sql = "SELECT * FROM sync_pairs ORDER BY name ASC",
    .get_sql = "SELECT * FROM sync_pairs WHERE id = ?",
    .delete_sql = "DELETE FROM sync_pairs WHERE id = ?",
    .listed_by_project = false,
};

}  // namespace k5::vault
