#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/json.hpp"
#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"
#include "sync/backend_settings.hpp"
#include "sync/replica.hpp"
#include "sync/sync_run.hpp"
#include "sync/sync_storage.hpp"

namespace k5::sync {

// When the worker syncs by itself: a few seconds after a local change, every few minutes, at once after
// the profile is unlocked; a failed sync is tried again after growing pauses.
struct SyncTiming {
    std::chrono::milliseconds after_change{3000};
    std::chrono::milliseconds every{5 * 60 * 1000};
    std::chrono::milliseconds first_retry{5000};
    std::chrono::milliseconds longest_retry{10 * 60 * 1000};
    std::chrono::milliseconds tick{1000};
    bool background = true;  // false: no worker, every sync is asked for (tests and benchmarks)
};

// What the app keeps in step beside the profile's tables (the known_hosts file): `before_taking` runs in the
// transaction that takes the whole profile (enable, join) before its rows are read; `merged` after records
// of other devices (or a restored version) were written, outside any transaction. Either may be empty.
struct ProfileSyncHooks {
    std::function<void(db::Connection&)> before_taking;
    std::function<void(const std::vector<RecordKey>&)> merged;
};

// The sync of one open profile. Owns its worker thread (a std::jthread, stopped and joined by close());
// the worker does nothing while the profile is locked or sync is off. One sync or change of settings runs
// at a time (they wait on the back-end, so they run on the caller's thread, never the window's); status()
// history() and records() never wait for one. Every call but status() needs the profile unlocked.
class SyncService {
public:
    SyncService(std::shared_ptr<db::Pool> pool, std::shared_ptr<CryptoService> crypto, SyncTiming timing = {},
                ProfileSyncHooks hooks = {});
    ~SyncService();
    SyncService(const SyncService&) = delete;
    SyncService& operator=(const SyncService&) = delete;

    // Ends a running sync's waits on the back-end and joins the worker. Idempotent.
    void close();

    // {enabled, backend, deviceId, lastSyncedAt, waiting, error, running, progress: {phase, done, total}|null,
    //  refused: [text], held: [text], setAside: [{kind, id, name}]} (held: for each device, which of its changes
    //  are missing while later ones are taken in, and whether its sequence went back; setAside: records where a
    //  merge set aside another device's concurrent edit)
    Json status() const;
    // Reaches the back-end and writes and removes a probe there; throws its error.
    void test_connection(const BackendSettings& settings) const;
    // Starts syncing this profile to a back-end with a new sync key, answered once as its code.
    SecretText enable(BackendSettings settings);
    // Joins the profile syncing at the back-end with the key's code; refused when objects there do not open
    // with it. This device's records are merged with the others', none lost (its preferences give way to
    // the profile's there).
    void join(BackendSettings settings, std::string_view key_code);
    // Stops syncing and forgets the key, the back-end and the sync state; every local record stays.
    void disable();
    // Syncs now, on the caller's thread. Throws the back-end's error (also kept for status()).
    SyncOutcome sync_now();
    // The versions of one record, oldest first: {index, device, at (ms since the epoch), deleted, current,
    // fields, setAsideBy?: {device, at, fields}}; sealed fields show only whether they are set; setAsideBy names the
    // later version of another device that, written without having seen this one, replaced what it changed.
    Json history(const RecordKey& key) const;
    // The records of a kind that sync keeps, deleted ones too, by name: [{id, name, deleted}]; a record's
    // name is its latest version's "name" or "title", else its id (a host key's or preference's says what it is).
    Json records(const std::string& kind) const;
    // Writes version `index` of a record again as a new local change, and syncs it soon.
    void restore(const RecordKey& key, std::size_t index);

private:
    void worker(std::stop_token stop);
    bool due(std::chrono::steady_clock::time_point now, bool asked);
    SyncOutcome run();
    void note_set_aside(const std::set<RecordKey>& keys);
    std::vector<std::string> held_texts() const;
    void ensure_loaded();
    void start_fresh(const BackendSettings& settings, SyncKey key, bool joining);
    template <class F>
    void in_transaction(F&& body);
    void set_running(bool running, std::optional<SyncProgress> progress = std::nullopt);
    void wake();

    std::shared_ptr<db::Pool> pool_;
    std::shared_ptr<CryptoService> crypto_;
    SyncTiming timing_;
    ProfileSyncHooks hooks_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> stop_run_{false};  // ends the running sync's back-end waits: closing, or disabling

    std::mutex run_lock_;                     // one sync or settings change at a time, held across back-end waits
    std::optional<StoredSettings> settings_;  // under run_lock_, with the two below
    std::optional<Replica> replica_;
    SyncLedger ledger_;

    mutable std::mutex status_lock_;
    bool running_ = false;
    std::optional<SyncProgress> progress_;
    std::vector<std::string> refused_;
    std::vector<std::string> held_;                 // the last sync's: for each device, its changes still missing
    std::map<std::string, std::string> went_back_;  // device → what the sync that saw its sequence go back said
    std::vector<Json> set_aside_;  // {kind, id, name} of records where a sync set aside a concurrent edit

    std::mutex wake_lock_;
    std::condition_variable_any wake_cv_;
    bool wake_ = false;
    // worker state, its own alone
    bool was_unlocked_ = false;
    std::optional<std::chrono::steady_clock::time_point> change_due_;
    std::chrono::steady_clock::time_point next_periodic_{}, retry_at_{};
    std::chrono::milliseconds backoff_{0};  // none: the last sync did not fail

    std::jthread worker_;  // last: started once everything it reads is built
};

}  // namespace k5::sync
