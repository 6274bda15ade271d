#pragma once
#include <span>
#include <string_view>

namespace k5::sync {

// How a column's secret is stored in the profile: not at all, as the cipher's bytes (servers), or as
// their Base64 text (the vault's fields, snippets, layouts). In a sync document it is plain text.
enum class Sealing { none, bytes, base64 };

struct SealedColumn {
    std::string_view column;
    Sealing sealing;
};

// A column naming a record of another (or the same) table; `cascade`: deleting that record deletes this one.
struct ParentLink {
    std::string_view column;
    std::string_view table;
    bool cascade;
};

// A table of the profile whose rows sync, each row a record of kind `name` keyed by its "id" column. Every
// column syncs (new columns of later versions too); the sealed ones are opened for the sync document.
// A new kind joins sync by a row in the list (synced_tables.cpp): its capture triggers follow from it.
struct SyncedTable {
    std::string_view name;
    std::span<const SealedColumn> sealed;
    std::span<const ParentLink> parents;
    // Joining, this device's rows give way to the profile's at the back-end rather than being merged in as
    // the newest writes (a new machine's defaults must not replace the preferences already chosen).
    bool joining_gives_way = false;

    Sealing sealing_of(std::string_view column) const;
};

// Servers, folders and their credentials, port-forward definitions, snippets, saved layouts, the whole
// vault, Worker-K5's jobs (a scheduled one runs on every machine the profile is open on), the host keys
// the user trusted and the page's preferences that are not about one machine; parents before children.
// Not: workspaces, the external editor's records, the editor and session log settings (paths and programs
// of this machine), the Worker-K5 history, the terminals' command history, the master password.
std::span<const SyncedTable> synced_tables();
// The table of that kind, or null for a kind this version does not keep (it stays in the sync state only).
const SyncedTable* synced_table(std::string_view kind);

}  // namespace k5::sync
