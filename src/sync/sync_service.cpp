/*
 * Owns one profile's sync: its settings, replica and ledger held in memory, a background worker,
 * and the commands the app calls. Commands that touch the replica take run_lock_, load state
 * lazily through ensure_loaded and write through in_transaction. When a transaction fails,
 * in_transaction drops the in-memory replica so it is read again from the profile. run wires
 * sync_once's hooks to database transactions and folds the outcome into status fields guarded by
 * status_lock_. The worker wakes on a tick or on wake(), asks due() whether a run is wanted, and
 * backs off after failures.
 */
#include "sync/sync_service.hpp"

#include <algorithm>

#include "core/app_error.hpp"
#include "core/ids.hpp"
#include "core/time_text.hpp"
#include "sync/profile_apply.hpp"
#include "sync/sealed_object.hpp"
#include "sync/sync_error.hpp"
#include "sync/synced_tables.hpp"

namespace k5::sync {

using Clock = std::chrono::steady_clock;

namespace {

// The first later version of another device that was written without having seen version `i` and changed what
// it changed: {device, at, fields}.
std::optional<Json> set_aside_note(const std::vector<Version>& versions, std::size_t i) {
    // Only later versions are compared, in stored order; the first for which set_aside_by returns
    // fields is the one named.
    for (std::size_t j = i + 1; j < versions.size(); ++j)
        if (auto fields = set_aside_by(versions[j], versions[i]); !fields.empty())
            return Json{{"device", versions[j].device}, {"at", versions[j].hlc.wall_ms}, {"fields", fields}};
    return std::nullopt;
}

// What a record is called on the sync page: its name or title, else its id.
Json display_name(const Json& fields, const std::string& id) {
    // A field counts only if it is a non-empty string, so records() can compare names as strings.
    for (const char* field : {"name", "title"})
        if (auto f = fields.find(field);
            f != fields.end() && f->is_string() && !f->get_ref<const std::string&>().empty())
            return *f;
    return id;
}

}  // namespace

SyncService::SyncService(std::shared_ptr<db::Pool> pool, std::shared_ptr<CryptoService> crypto, SyncTiming timing,
                         ProfileSyncHooks hooks)
    : pool_(std::move(pool)), crypto_(std::move(crypto)), timing_(timing), hooks_(std::move(hooks)) {
    pool_->transaction([](db::Connection& tx) { ensure_capture_triggers(tx); });
    // worker_ is a jthread; close() requests its stop and joins it.
    if (timing_.background) worker_ = std::jthread([this](std::stop_token stop) { worker(stop); });
}

SyncService::~SyncService() { close(); }

void SyncService::close() {
    // Both flags are raised before the join, so a back-end waiting on either stops and the join
    // does not sit out a long request.
    closing_ = true;
    stop_run_ = true;
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

template <class F>
void SyncService::in_transaction(F&& body) {
    try {
        pool_->transaction([&](db::Connection& tx) { body(tx); });
    } catch (...) {
        replica_.reset();  // what memory holds may be ahead of the profile: read it again next time
        throw;
    }
}

void SyncService::ensure_loaded() {
    if (replica_) return;
    in_transaction([&](db::Connection& tx) {
        // Settings, replica and ledger load in one transaction; if it throws, replica_ stays empty
        // and the next call loads again.
        settings_ = load_settings(tx, *crypto_);
        replica_.emplace(settings_->device_id);
        load_state(tx, *crypto_, *replica_, ledger_);
    });
}

void SyncService::set_running(bool running, std::optional<SyncProgress> progress) {
    std::lock_guard guard(status_lock_);
    running_ = running;
    progress_ = progress;
}

void SyncService::wake() {
    {
        std::lock_guard guard(wake_lock_);
        wake_ = true;
    }
    wake_cv_.notify_all();
}

Json SyncService::status() const {
    auto db = pool_->acquire();
    // `waiting` counts outbox rows plus pending objects, read in the same query as the settings.
    const auto row = db->query_one(
        "SELECT enabled, backend, device_id, last_synced_at, last_error, "
        "(SELECT COUNT(*) FROM sync_outbox) + (SELECT COUNT(*) FROM sync_objects WHERE state = 'pending') AS waiting "
        "FROM sync_settings WHERE id = 1");
    const auto backend = row.get<std::optional<std::string>>("backend");
    // The lock is taken after the query, so the database is never read while holding it.
    std::lock_guard guard(status_lock_);
    Json progress = nullptr;
    if (progress_) progress = {{"phase", progress_->phase}, {"done", progress_->done}, {"total", progress_->total}};
    return {{"enabled", row.get<bool>("enabled")},
            {"backend", backend ? Json::parse(*backend) : Json(nullptr)},
            {"deviceId", row.get<std::optional<std::string>>("device_id").value_or("")},
            {"lastSyncedAt", or_null(row.get<std::optional<std::string>>("last_synced_at"))},
            {"waiting", row.get<std::int64_t>("waiting")},
            {"error", row.get<std::optional<std::string>>("last_error").value_or("")},
            {"running", running_},
            {"progress", progress},
            {"refused", refused_},
            {"held", held_texts()},
            {"setAside", set_aside_}};
}

// Called with the status lock held: what the last sync found missing, and each device whose sequence went back
// (said until sync is disabled or the app restarts).
std::vector<std::string> SyncService::held_texts() const {
    auto out = held_;
    for (const auto& [device, text] : went_back_) out.push_back(text);
    return out;
}

void SyncService::test_connection(const BackendSettings& settings) const {
    auto backend = make_backend(settings);
    backend->stop_when(&closing_);
    backend->check();
}

void SyncService::start_fresh(const BackendSettings& settings, SyncKey key, bool joining) {
    StoredSettings fresh;
    fresh.enabled = true;
    fresh.device_id = new_uuid_v4();
    fresh.backend = settings_json(settings);
    fresh.backend_secret = settings.secret.clone();
    fresh.key = std::move(key);
    // Reset before the transaction, so a failed start leaves no replica of the old device in
    // memory.
    replica_.reset();
    in_transaction([&](db::Connection& tx) {
        clear_sync_state(tx);
        store_settings(tx, *crypto_, fresh);
        replica_.emplace(fresh.device_id);
        ledger_ = {};
        if (hooks_.before_taking) hooks_.before_taking(tx);
        // Joining empties the tables marked joining_gives_way before the whole profile is taken
        // in, so take_whole_profile finds nothing in them to offer.
        if (joining)
            for (const auto& table : synced_tables())
                if (table.joining_gives_way) tx.execute("DELETE FROM " + std::string(table.name));
        take_whole_profile(tx, *crypto_, *replica_, ledger_);
    });
    settings_ = std::move(fresh);
    {
        std::lock_guard guard(status_lock_);
        refused_.clear();
        held_.clear();
        went_back_.clear();
        set_aside_.clear();
    }
    // Wakes the worker so the first sync starts without waiting for a tick.
    wake();
}

SecretText SyncService::enable(BackendSettings settings) {
    std::lock_guard guard(run_lock_);
    // The connection is tested before a key is made, so a failed check leaves the stored settings
    // as they were.
    test_connection(settings);
    auto key = new_sync_key();
    auto code = sync_key_code(key);
    start_fresh(settings, std::move(key), false);
    return code;
}

void SyncService::join(BackendSettings settings, std::string_view key_code) {
    std::lock_guard guard(run_lock_);
    auto key = parse_sync_key(key_code);
    auto backend = make_backend(settings);
    backend->stop_when(&closing_);
    backend->check();
    // Objects are checked until one passes check_header. Another key's object rejects the key;
    // other refusals (another format, truncated, not a sync object) move on. A back-end that is
    // empty, or holds no matching object, accepts any key.
    for (const auto& name : backend->list()) {
        try {
            check_header(key, backend->get(name));
            break;  // one object made with this key is enough
        } catch (const SyncRefused& e) {
            if (e.detail().find("another sync key") != std::string::npos)
                throw AppError::validation("This sync key does not open what is stored at that back-end");
        }
    }
    start_fresh(settings, std::move(key), true);
}

void SyncService::disable() {
    // A sync in progress ends at its next wait on the back-end, so this answers at once.
    stop_run_ = true;
    std::lock_guard guard(run_lock_);
    // Raised before waiting for run_lock_; once the lock is held it drops back to false unless the
    // service is closing.
    stop_run_ = closing_.load();
    in_transaction([&](db::Connection& tx) { clear_sync_state(tx); });
    replica_.reset();
    settings_.reset();
    ledger_ = {};
    std::lock_guard status(status_lock_);
    refused_.clear();
    held_.clear();
    went_back_.clear();
    set_aside_.clear();
}

SyncOutcome SyncService::sync_now() {
    std::lock_guard guard(run_lock_);
    return run();
}

SyncOutcome SyncService::run() {
    ensure_loaded();
    if (!settings_->enabled || !settings_->key) throw AppError::validation("Sync is not enabled for this profile");
    set_running(true);
    struct Done {
        SyncService* self;
        ~Done() { self->set_running(false); }
    } done{this};
    try {
        auto backend = make_backend(settings_from_json(settings_->backend, settings_->backend_secret.clone()));
        backend->stop_when(&stop_run_);
        // Local edits are captured into the replica and ledger before the back-end is touched, so
        // send can take them in this run.
        in_transaction([&](db::Connection& tx) { capture_local_changes(tx, *crypto_, *replica_, ledger_); });
        SyncHooks hooks;
        hooks.progress = [this](const SyncProgress& p) { set_running(true, p); };
        // Merged records and the ledger are written in one transaction; the merged hook runs only
        // after that commits.
        hooks.commit_incoming = [this](const std::vector<RecordKey>& changed) {
            in_transaction(
                [&](db::Connection& tx) { write_merged_records(tx, *crypto_, *replica_, changed, ledger_); });
            if (hooks_.merged) hooks_.merged(changed);
        };
        hooks.commit_outgoing = [this] {
            in_transaction([&](db::Connection& tx) { store_state(tx, *crypto_, *replica_, {}, ledger_); });
        };
        auto outcome = sync_once(*backend, *settings_->key, *replica_, ledger_, hooks);
        pool_->transaction([&](db::Connection& tx) { record_result(tx, rfc3339_utc_now(), ""); });
        std::lock_guard status(status_lock_);
        for (const auto& why : outcome.refused)  // one read again at every sync is said once
            if (std::find(refused_.begin(), refused_.end(), why) == refused_.end()) refused_.push_back(why);
        held_ = outcome.held;
        // went_back_ keeps one text per device across runs, each replaced by the newest, while
        // held_ is replaced by the latest run's list.
        for (auto& [device, text] : outcome.went_back) went_back_[device] = std::move(text);
        note_set_aside(replica_->take_set_aside());
        if (refused_.size() > 50) refused_.erase(refused_.begin(), refused_.end() - 50);  // the latest say enough
        return outcome;
    } catch (const std::exception& e) {
        // Any failure drops the replica, so the next run reloads what was last stored, and records
        // the error for status() before rethrowing.
        replica_.reset();
        pool_->transaction([&](db::Connection& tx) { record_result(tx, std::nullopt, e.what()); });
        throw;
    }
}

// Called with the status lock held, after a run (the replica is the run's own then).
void SyncService::note_set_aside(const std::set<RecordKey>& keys) {
    for (const auto& key : keys) {
        const auto* state = replica_->find(key);
        Json name = state ? display_name(state->document(), key.id) : Json(key.id);
        Json entry = {{"kind", key.kind}, {"id", key.id}, {"name", std::move(name)}};
        // An existing equal entry is removed before appending, so a record set aside again moves
        // to the end; only the latest 50 are kept.
        std::erase(set_aside_, entry);
        set_aside_.push_back(std::move(entry));
    }
    if (set_aside_.size() > 50) set_aside_.erase(set_aside_.begin(), set_aside_.end() - 50);
}

Json SyncService::history(const RecordKey& key) const {
    const auto* table = synced_table(key.kind);
    std::vector<Version> versions;
    crypto::BulkCipher cipher(*crypto_);
    auto db = pool_->acquire();
    for (const auto& r : db->query("SELECT wall, counter, device, deleted, encrypted_version FROM sync_versions "
                                   "WHERE kind = ? AND record_id = ? ORDER BY wall, counter, device",
                                   key.kind, key.id)) {
        Json body = Json::parse(cipher.decrypt(r.get<db::Blob>("encrypted_version")).view());
        versions.push_back({key,
                            {r.get<std::uint64_t>("wall"), r.get<std::uint32_t>("counter")},
                            r.get<std::string>("device"),
                            r.get<bool>("deleted"),
                            std::move(body.at("fields")),
                            body.at("changed").get<std::vector<std::string>>(),
                            seen_from_json(body)});
    }
    Json out = Json::array();
    // Versions come oldest first in merge order, so the last one is marked current.
    for (std::size_t i = 0; i < versions.size(); ++i) {
        Json fields = versions[i].fields;
        // Sealed columns show only whether a value is present, true or false, never their
        // contents.
        if (table)
            for (const auto& s : table->sealed)
                if (fields.contains(s.column)) fields[std::string(s.column)] = !fields[std::string(s.column)].is_null();
        Json entry = {{"index", i},
                      {"device", versions[i].device},
                      {"at", versions[i].hlc.wall_ms},
                      {"deleted", versions[i].deleted},
                      {"current", i + 1 == versions.size()},
                      {"fields", std::move(fields)}};
        if (auto by = set_aside_note(versions, i)) entry["setAsideBy"] = std::move(*by);
        out.push_back(std::move(entry));
    }
    return out;
}

Json SyncService::records(const std::string& kind) const {
    std::vector<Json> out;
    crypto::BulkCipher cipher(*crypto_);
    auto db = pool_->acquire();
    // Each record's latest version comes first: the merge order, reversed.
    for (const auto& r : db->query("SELECT record_id, deleted, encrypted_version FROM sync_versions WHERE kind = ? "
                                   "ORDER BY record_id, wall DESC, counter DESC, device DESC",
                                   kind)) {
        auto id = r.get<std::string>("record_id");
        // Rows of a record come latest first, so only its first row is kept.
        if (!out.empty() && out.back()["id"] == id) continue;
        const Json body = Json::parse(cipher.decrypt(r.get<db::Blob>("encrypted_version")).view());
        Json name = display_name(body.at("fields"), id);
        out.push_back({{"id", std::move(id)}, {"name", std::move(name)}, {"deleted", r.get<bool>("deleted")}});
    }
    // stable_sort keeps the record_id order among equal names.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
    });
    return out;
}

void SyncService::restore(const RecordKey& key, std::size_t index) {
    std::lock_guard guard(run_lock_);
    ensure_loaded();
    if (!settings_->enabled) throw AppError::validation("Sync is not enabled for this profile");
    if (!synced_table(key.kind)) throw AppError::not_found("No synced record of kind " + key.kind);
    in_transaction([&](db::Connection& tx) {
        // Local edits are captured before the restore and again after the restored state is
        // written, all in one transaction; a missing index throws and rolls all of it back.
        capture_local_changes(tx, *crypto_, *replica_, ledger_);
        if (!replica_->restore(key, index)) throw AppError::not_found("That version of the record is not kept");
        write_merged_records(tx, *crypto_, *replica_, {key}, ledger_);
        capture_local_changes(tx, *crypto_, *replica_, ledger_);
    });
    if (hooks_.merged) hooks_.merged({key});
    // Wakes the worker so the restored version is synced soon.
    wake();
}

bool SyncService::due(Clock::time_point now, bool asked) {
    // Without a session key no sync runs, and was_unlocked_ drops, so the next unlocked check
    // counts as a login and syncs at once.
    if (!crypto_->has_session_key()) {
        was_unlocked_ = false;
        return false;
    }
    auto db = pool_->acquire();
    if (!db->query_scalar<bool>("SELECT enabled FROM sync_settings WHERE id = 1")) return false;
    // Set only when unset: later edits do not push it back, so a stream of changes is synced
    // after_change from the first one.
    if (!change_due_ && outbox_size(*db) > 0) change_due_ = now + timing_.after_change;
    const bool login = !was_unlocked_;
    was_unlocked_ = true;
    // Any backoff counts as wanted, so after a failure a run is tried again once retry_at_ has
    // passed, whatever else is due.
    const bool failed = backoff_.count() > 0;
    const bool wanted = asked || login || failed || now >= next_periodic_ || (change_due_ && now >= *change_due_);
    return wanted && now >= retry_at_;
}

void SyncService::worker(std::stop_token stop) {
    std::unique_lock lock(wake_lock_);
    while (!stop.stop_requested()) {
        // Waits for a tick, a wake() or a stop. wake_ is read and cleared under wake_lock_, and
        // the lock is released during the run so wake() never blocks on a sync.
        wake_cv_.wait_for(lock, stop, timing_.tick, [&] { return wake_; });
        if (stop.stop_requested()) break;
        const bool asked = std::exchange(wake_, false);
        lock.unlock();
        const auto now = Clock::now();
        try {
            if (due(now, asked)) {
                {
                    std::lock_guard guard(run_lock_);
                    run();
                }
                backoff_ = std::chrono::milliseconds{0};
                retry_at_ = {};
                change_due_.reset();
                // The periodic timer restarts from the end of a successful run.
                next_periodic_ = Clock::now() + timing_.every;
            }
        } catch (const std::exception&) {
            // Kept for status(); tried again after a pause that doubles up to the longest.
            backoff_ = backoff_.count() ? std::min(backoff_ * 2, timing_.longest_retry) : timing_.first_retry;
            retry_at_ = Clock::now() + backoff_;
            change_due_.reset();
        }
        lock.lock();
    }
}

}  // namespace k5::sync
