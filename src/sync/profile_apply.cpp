#include "sync/profile_apply.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "sync/profile_rows.hpp"
#include "sync/sealed_object.hpp"
#include "sync/sync_storage.hpp"

namespace k5::sync {
namespace {

std::set<RecordKey> outbox_keys(db::Connection& db) {
    std::set<RecordKey> out;
    for (const auto& r : db.query("SELECT kind, record_id FROM sync_outbox"))
        out.insert({r.get<std::string>(0), r.get<std::string>(1)});
    return out;
}

class MergedWriter {
public:
    MergedWriter(db::Connection& db, const CryptoService& crypto, const Replica& replica)
        : db_(db), rows_(db, crypto), replica_(replica), skipped_(outbox_keys(db)) {}

    void write_live(const SyncedTable& table, const RecordKey& key) {
        const auto* state = replica_.find(key);
        if (skipped_.count(key) || !state || state->deleted()) return;
        const bool parent = is_parent_kind(table.name);
        const bool had = parent && rows_.exists(table.name, key.id);
        if (!bring_parents(table, state->document(), 0)) return;
        rows_.write(table, key.id, state->document());
        if (parent && !had) arrived_.push_back(key);
    }

    // A device's change taken before an earlier one of its own may name a parent that earlier one makes: the
    // child was left out (or its link cleared) then. Once that parent is written, so is each such child again.
    void write_waiting_children(const std::set<RecordKey>& written) {
        std::map<RecordKey, std::vector<std::pair<const SyncedTable*, RecordKey>>> naming;  // parent → children
        bool indexed = false;
        for (std::size_t i = 0; i < arrived_.size(); ++i) {  // grows as children arrive in turn
            const RecordKey parent = arrived_[i];
            if (!std::exchange(indexed, true)) naming = children_by_parent(written);
            for (const auto& [table, child] : naming[parent]) write_live(*table, child);
        }
    }

    void remove_deleted(const SyncedTable& table, const RecordKey& key) {
        const auto* state = replica_.find(key);
        if (skipped_.count(key) || !state || !state->deleted()) return;
        if (has_live_children(table, key.id))
            rows_.write(table, key.id, state->document());  // kept for the records it holds
        else
            rows_.remove(table, key.id);
    }

    // Links to records never known, set to none once the rows are written.
    void clear_dangling() {
        rows_.flush();
        for (const auto& [table, link] : cleared_) {
            const std::string column(link->column);
            db_.execute("UPDATE " + std::string(table->name) + " SET " + column + " = NULL WHERE " + column +
                        " NOT IN (SELECT id FROM " + std::string(link->table) + ")");
        }
    }

private:
    // Makes sure each record a document names as its parent is there: brought back from its last version
    // when it was deleted; a link to a record never known is cleared where it may be, else the document is
    // not written (false).
    bool bring_parents(const SyncedTable& table, const Json& doc, int depth) {
        for (const auto& link : table.parents) {
            const std::string column(link.column);
            if (!doc.contains(column) || !doc[column].is_string()) continue;
            const auto parent_id = doc[column].get<std::string>();
            if (parent_present(link.table, parent_id)) continue;
            const auto* parent_table = synced_table(link.table);
            const auto* parent = replica_.find({std::string(link.table), parent_id});
            if (parent && depth < 64 && bring_parents(*parent_table, parent->document(), depth + 1)) {
                rows_.write(*parent_table, parent_id, parent->document());
                continue;
            }
            if (link.cascade) return false;
            cleared_.push_back({&table, &link});
        }
        return true;
    }

    // Rows are only written until the deletes at the end, so a parent found once stays: thousands of records
    // name the same few.
    bool parent_present(std::string_view table, const std::string& id) {
        std::pair<std::string, std::string> key{std::string(table), id};
        if (present_.count(key)) return true;
        if (!rows_.exists(table, id)) return false;
        present_.insert(std::move(key));
        return true;
    }

    static bool is_parent_kind(std::string_view kind) {
        for (const auto& child : synced_tables())
            for (const auto& link : child.parents)
                if (link.table == kind) return true;
        return false;
    }

    // The live records not written by this merge, by each parent their documents name.
    std::map<RecordKey, std::vector<std::pair<const SyncedTable*, RecordKey>>> children_by_parent(
        const std::set<RecordKey>& written) const {
        std::map<RecordKey, std::vector<std::pair<const SyncedTable*, RecordKey>>> out;
        for (const auto& [key, state] : replica_.records()) {
            const auto* table = synced_table(key.kind);
            if (!table || table->parents.empty() || written.count(key) || state.versions().empty() || state.deleted())
                continue;
            for (const auto& link : table->parents) {
                const auto value = state.document().find(link.column);
                if (value != state.document().end() && value->is_string())
                    out[{std::string(link.table), value->get<std::string>()}].emplace_back(table, key);
            }
        }
        return out;
    }

    bool has_live_children(const SyncedTable& table, const std::string& id) {
        for (const auto& child : synced_tables())
            for (const auto& link : child.parents) {
                if (link.table != table.name || !link.cascade) continue;
                for (auto& child_id : rows_.ids_where(child, link.column, id)) {
                    const RecordKey key{std::string(child.name), std::move(child_id)};
                    const auto* state = replica_.find(key);
                    if (!state || !state->deleted() || skipped_.count(key)) return true;
                }
            }
        return false;
    }

    db::Connection& db_;
    ProfileRows rows_;
    const Replica& replica_;
    std::set<RecordKey> skipped_;
    std::set<std::pair<std::string, std::string>> present_;  // parents known to be there
    std::vector<std::pair<const SyncedTable*, const ParentLink*>> cleared_;
    std::vector<RecordKey> arrived_;  // rows of parent kinds this merge made, in the order written
};

// Two machines moving folders into each other can merge into a cycle, which no tree shows: the folder with
// the smallest id of each cycle moves to the top level (the same one on every machine).
void break_folder_cycles(db::Connection& db) {
    std::map<std::string, std::string> parent;
    for (const auto& r : db.query("SELECT id, parent_id FROM folders WHERE parent_id IS NOT NULL"))
        parent[r.get<std::string>(0)] = r.get<std::string>(1);
    std::vector<std::string> starts;
    for (const auto& entry : parent) starts.push_back(entry.first);
    std::set<std::string> cleared;
    for (const auto& start : starts) {
        std::set<std::string> path;
        std::string at = start;
        while (parent.count(at) && !cleared.count(at) && path.insert(at).second) at = parent[at];
        if (!path.count(at) || cleared.count(at)) continue;  // reached the top, or a cycle already broken
        std::string smallest = at;
        for (std::string f = parent[at]; f != at; f = parent[f]) smallest = std::min(smallest, f);
        db.execute("UPDATE folders SET parent_id = NULL WHERE id = ?", smallest);
        cleared.insert(smallest);
        parent.erase(smallest);
    }
}

}  // namespace

void take_whole_profile(db::Connection& db, const CryptoService& crypto, Replica& replica, SyncLedger& ledger) {
    ProfileRows rows(db, crypto);
    for (const auto& table : synced_tables())
        for (auto& [id, doc] : rows.read_all(table))
            replica.write({std::string(table.name), std::move(id)}, std::move(doc));
    db.execute("DELETE FROM sync_outbox");
    name_pending(replica, ledger.pending);
    store_state(db, crypto, replica, replica.take_touched(), ledger);
}

void capture_local_changes(db::Connection& db, const CryptoService& crypto, Replica& replica, SyncLedger& ledger) {
    ProfileRows rows(db, crypto);
    for (const auto& key : outbox_keys(db)) {
        const auto* table = synced_table(key.kind);
        if (!table) continue;
        if (auto doc = rows.read(*table, key.id))
            replica.write(key, std::move(*doc));
        else
            replica.remove(key);
    }
    db.execute("DELETE FROM sync_outbox");
    name_pending(replica, ledger.pending);
    store_state(db, crypto, replica, replica.take_touched(), ledger);
}

void write_merged_records(db::Connection& db, const CryptoService& crypto, Replica& replica,
                          const std::vector<RecordKey>& changed, SyncLedger& ledger) {
    set_capture(db, false);
    db.execute_script("PRAGMA defer_foreign_keys = ON");
    MergedWriter writer(db, crypto, replica);
    const auto tables = synced_tables();
    for (const auto& table : tables)
        for (const auto& key : changed)
            if (key.kind == table.name) writer.write_live(table, key);
    writer.write_waiting_children({changed.begin(), changed.end()});
    for (auto table = tables.rbegin(); table != tables.rend(); ++table)
        for (const auto& key : changed)
            if (key.kind == table->name) writer.remove_deleted(*table, key);
    writer.clear_dangling();
    break_folder_cycles(db);
    set_capture(db, true);
    store_state(db, crypto, replica, replica.take_touched(), ledger);
}

}  // namespace k5::sync
