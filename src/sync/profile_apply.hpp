#pragma once
#include <vector>

#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"
#include "sync/replica.hpp"
#include "sync/sync_run.hpp"

namespace k5::sync {

// The meeting of the profile's tables and the replica. Each call runs inside the caller's transaction on
// `db` and stores what it changed of the replica and ledger there too; when it throws, the caller rolls
// back and reloads both from the profile.

// Every synced row as a local write (enabling or joining).
void take_whole_profile(db::Connection& db, const CryptoService& crypto, Replica& replica, SyncLedger& ledger);
// The rows changed since the last call (the capture triggers' outbox) as local writes; then every local
// version waiting is named into a pending batch.
void capture_local_changes(db::Connection& db, const CryptoService& crypto, Replica& replica, SyncLedger& ledger);
// Writes the merged state of `changed` into the tables with capture off: live records inserted or updated
// (parents first, a missing parent brought back from its last version), deleted ones removed (children
// first; a parent whose children live on stays). A record with a local change not captured yet is left
// to that change.
void write_merged_records(db::Connection& db, const CryptoService& crypto, Replica& replica,
                          const std::vector<RecordKey>& changed, SyncLedger& ledger);

}  // namespace k5::sync
