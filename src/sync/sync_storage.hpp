#pragma once
#include <optional>
#include <set>
#include <string>

#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"
#include "sync/replica.hpp"
#include "sync/sync_key.hpp"
#include "sync/sync_run.hpp"

namespace k5::sync {

// This device's sync settings as stored (secrets sealed under the profile's key, opened here).
struct StoredSettings {
    bool enabled = false;
    std::string device_id;
    Json backend = Json::object();  // the back-end's settings without its secret
    SecretText backend_secret;
    std::optional<SyncKey> key;
    std::optional<std::string> last_synced_at;
    std::string last_error;
};

// The sync tables of a profile (see the migration that makes them). Every call runs on the connection it
// is given, inside the caller's transaction where it has one. Versions and pending batches are sealed under
// the profile's key, like every secret of the profile.
StoredSettings load_settings(db::Connection& db, const CryptoService& crypto);
void store_settings(db::Connection& db, const CryptoService& crypto, const StoredSettings& settings);
void set_capture(db::Connection& db, bool on);
// Triggers that note every insert, update and delete of each synced table in the outbox while capture is
// on; made where missing, so a kind added to the list is captured from the next start.
void ensure_capture_triggers(db::Connection& db);
void record_result(db::Connection& db, const std::optional<std::string>& synced_at, const std::string& error);
// Forgets everything of sync but the settings row (left disabled): versions, progress, objects, outbox.
void clear_sync_state(db::Connection& db);

void load_state(db::Connection& db, const CryptoService& crypto, Replica& replica, SyncLedger& ledger);
// Stores the versions of `keys`, every device's progress and the ledger's changes.
void store_state(db::Connection& db, const CryptoService& crypto, const Replica& replica,
                 const std::set<RecordKey>& keys, SyncLedger& ledger);

std::size_t outbox_size(db::Connection& db);

}  // namespace k5::sync
