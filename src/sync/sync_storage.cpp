/*
 * Reads and writes a profile's sync tables: the settings row with id 1, the stored versions, each
 * device's progress, the ledger of object names, and the triggers that fill sync_outbox. Version
 * bodies, pending batches and the settings' secrets are sealed with the profile's CryptoService.
 * load_state opens every stored row into a Replica and a SyncLedger. store_state writes back only
 * the versions of the keys it is given, plus all progress and the ledger's changes. store_ledger
 * uses the ledger's pending_stored set to tell which pending rows already exist, so the ledger
 * must come from load_state before it is stored.
 */
#include "sync/sync_storage.hpp"

#include "core/app_error.hpp"
#include "core/parallel_for.hpp"
#include "profile/base64.hpp"
#include "sync/json_writer.hpp"
#include "sync/sealed_object.hpp"
#include "sync/synced_tables.hpp"

namespace k5::sync {
namespace {

Json open_json(crypto::BulkCipher& cipher, const db::Blob& sealed) {
    // The opened text is parsed as it stands; its shape is checked only by the callers' at()
    // lookups.
    const auto text = cipher.decrypt(sealed);
    return Json::parse(text.view());
}

// Pending batches are kept compressed (in Base64: a sealed value is text); older versions kept their JSON
// text, which still reads.
PendingObject stored_pending(crypto::BulkCipher& cipher, const std::string& name, const db::Blob& sealed) {
    const auto plain = cipher.decrypt(sealed);
    // A plaintext that starts with '{' is the older JSON-text form: its seq is read from the
    // parsed batch, and the text is compressed, so every loaded PendingObject holds compressed
    // bytes.
    if (plain.view().starts_with('{')) return {name, batch_from_text(plain.view()).seq, compress_text(plain.view())};
    auto compressed = base64_decode_canonical(plain.view());
    // Otherwise the plaintext must be canonical Base64 of the compressed batch; anything else is
    // refused rather than decompressed.
    if (!compressed) throw AppError::invalid_input("A waiting sync object is malformed");
    // The batch is decompressed only to read its seq; the compressed bytes themselves are what is
    // kept.
    return {name, decompress_batch(*compressed).seq, std::move(*compressed)};
}

// The version as its sync_versions row keeps it, written out directly rather than copied into a new Json.
std::string version_body(const Version& v) {
    // load_state reads "fields" and "changed" back with at() and hands the whole body to
    // seen_from_json, so these keys must stay as written.
    std::string text = "{\"fields\":";
    append_json(text, v.fields);
    text += ",\"changed\":";
    append_json(text, v.changed);
    append_seen(text, v.seen);
    text += '}';
    return text;
}

// Each version's row value, sealed apart from the writing: it is most of the work of storing thousands, and
// one version does not wait for another.
std::vector<db::Blob> sealed_versions(const CryptoService& crypto, std::span<const Version* const> versions) {
    // The chunk count rounds up: 600 versions give (600 + 255) / 256 = 3 chunks, covering 0–255,
    // 256–511 and 512–599.
    constexpr std::size_t kChunk = 256;
    std::vector<db::Blob> out(versions.size());
    parallel_for((versions.size() + kChunk - 1) / kChunk,
                 [&](std::size_t chunk) {
                     // Each chunk builds its own BulkCipher, so no cipher is shared between
                     // threads; each chunk writes only its own slots of `out`, which is sized
                     // before any of them runs.
                     crypto::BulkCipher cipher(crypto);
                     for (std::size_t i = chunk * kChunk; i < std::min(versions.size(), (chunk + 1) * kChunk); ++i)
                         out[i] = cipher.encrypt(version_body(*versions[i]));
                 },
                 4, 1);
    return out;
}

// A pending batch never changes once named: its row is written once, and removed once it is sent.
void store_ledger(db::Connection& db, crypto::BulkCipher& cipher, SyncLedger& ledger) {
    // OR IGNORE keeps a name that already has a row in any state; seen_unsaved is emptied
    // afterwards, so each name is inserted once.
    auto seen = db.prepare("INSERT OR IGNORE INTO sync_objects (name, state) VALUES (?, 'seen')");
    for (const auto& name : ledger.seen_unsaved) seen.execute(name);
    ledger.seen_unsaved.clear();
    std::set<std::string> pending;
    for (const auto& p : ledger.pending) pending.insert(p.name);
    auto sent = db.prepare("DELETE FROM sync_objects WHERE name = ? AND state = 'pending'");
    // A name stored as pending that is no longer in ledger.pending has been sent, so its row goes;
    // only rows in the 'pending' state are deleted.
    for (const auto& name : ledger.pending_stored)
        if (!pending.count(name)) sent.execute(name);
    // The own list is rewritten whole each time; its position column keeps the list order, which
    // load_state reads back by ORDER BY position.
    db.execute("DELETE FROM sync_objects WHERE state = 'own'");
    auto own = db.prepare("INSERT OR REPLACE INTO sync_objects (name, state, position) VALUES (?, 'own', ?)");
    for (std::size_t i = 0; i < ledger.own.size(); ++i) own.execute(ledger.own[i], i);
    // Their sequence numbers keep them in order among the rows stored before.
    auto named = db.prepare(
        "INSERT OR REPLACE INTO sync_objects (name, state, position, encrypted_batch) VALUES (?, 'pending', ?, ?)");
    // Only batches not yet stored are written, sealed as Base64 text of the compressed bytes,
    // which is the form stored_pending reads back.
    for (const auto& p : ledger.pending)
        if (!ledger.pending_stored.count(p.name))
            named.execute(p.name, p.seq, cipher.encrypt(base64_encode(p.compressed)));
    // pending_stored becomes exactly the current pending names, so the next call deletes the ones
    // sent since and skips the ones already written.
    ledger.pending_stored = std::move(pending);
    db.execute("UPDATE sync_settings SET since_snapshot = ? WHERE id = 1", ledger.since_snapshot);
}

}  // namespace

StoredSettings load_settings(db::Connection& db, const CryptoService& crypto) {
    // The settings row is read from id 1. A NULL device_id or last_error reads as an empty string;
    // a NULL backend leaves the default empty object.
    const auto row = db.query_one("SELECT * FROM sync_settings WHERE id = 1");
    StoredSettings s;
    s.enabled = row.get<bool>("enabled");
    s.device_id = row.get<std::optional<std::string>>("device_id").value_or("");
    if (auto backend = row.get<std::optional<std::string>>("backend")) s.backend = Json::parse(*backend);
    if (auto secret = row.get<std::optional<db::Blob>>("encrypted_backend_secret"))
        s.backend_secret = crypto::decrypt(crypto, *secret);
    if (auto key = row.get<std::optional<db::Blob>>("encrypted_sync_key")) {
        const auto text = crypto::decrypt(crypto, *key);
        // The sync key is stored as its code text and parsed back here.
        s.key = parse_sync_key(text.view());
    }
    s.last_synced_at = row.get<std::optional<std::string>>("last_synced_at");
    s.last_error = row.get<std::optional<std::string>>("last_error").value_or("");
    return s;
}

void store_settings(db::Connection& db, const CryptoService& crypto, const StoredSettings& s) {
    std::optional<db::Blob> secret, key;
    // An empty backend secret is stored as NULL and loads back as an empty SecretText; a missing
    // key is likewise stored as NULL.
    if (!s.backend_secret.empty()) secret = crypto::encrypt(crypto, s.backend_secret.view());
    if (s.key) key = crypto::encrypt(crypto, sync_key_code(*s.key).view());
    // capture is set to the same value as enabled, so after a store the triggers note changes
    // exactly while sync is enabled; set_capture changes it on its own.
    db.execute(
        "UPDATE sync_settings SET enabled = ?, capture = ?, device_id = ?, backend = ?, "
        "encrypted_backend_secret = ?, encrypted_sync_key = ?, last_error = ? WHERE id = 1",
        s.enabled, s.enabled, s.device_id, json_text(s.backend), secret, key, s.last_error);
}

void set_capture(db::Connection& db, bool on) { db.execute("UPDATE sync_settings SET capture = ? WHERE id = 1", on); }

void ensure_capture_triggers(db::Connection& db) {
    // The names come from the list of synced tables, never from outside. The outbox rows are added only
    // where missing (not by OR IGNORE, which an upsert's own conflict handling would override).
    constexpr std::pair<std::string_view, const char*> kEvents[] = {
        {"INSERT", "NEW.id"}, {"UPDATE", "NEW.id"}, {"UPDATE", "OLD.id"}, {"DELETE", "OLD.id"}};
    constexpr std::pair<std::string_view, const char*> kNames[] = {
        {"INSERT", "insert"}, {"UPDATE", "update"}, {"DELETE", "delete"}};
    // For each table and event, the expected CREATE TRIGGER text is built. Only a trigger that is
    // missing, or whose stored text differs, is dropped and made again, so repeated starts leave
    // matching triggers alone.
    for (const auto& table : synced_tables()) {
        const std::string name(table.name);
        for (const auto& [event, suffix] : kNames) {
            const std::string trigger = "sync_capture_" + name + "_" + suffix;
            std::string sql = "CREATE TRIGGER " + trigger + " AFTER " + std::string(event) + " ON " + name +
                              " WHEN (SELECT capture FROM sync_settings WHERE id = 1) = 1 BEGIN";
            // For "update" both UPDATE entries match, so a row changed from id a to id b notes
            // both a and b; insert and delete each note one id.
            for (const auto& [on, id] : kEvents)
                if (on == event)
                    sql += " INSERT INTO sync_outbox (kind, record_id) SELECT '" + name + "', " + id +
                           " WHERE NOT EXISTS (SELECT 1 FROM sync_outbox WHERE kind = '" + name +
                           "' AND record_id = " + id + ");";
            sql += " END";
            auto made = db.query_optional("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?", trigger);
            // The comparison relies on SQLite keeping a trigger's CREATE text as given in
            // sqlite_master.
            if (made && made->get<std::string>(0) == sql) continue;
            db.execute_script("DROP TRIGGER IF EXISTS " + trigger);
            db.execute_script(sql);
        }
    }
}

void record_result(db::Connection& db, const std::optional<std::string>& synced_at, const std::string& error) {
    // A null synced_at leaves last_synced_at as it was. The error is always written, so an empty
    // string replaces the previous error.
    if (synced_at) db.execute("UPDATE sync_settings SET last_synced_at = ? WHERE id = 1", *synced_at);
    db.execute("UPDATE sync_settings SET last_error = ? WHERE id = 1", error);
}

void clear_sync_state(db::Connection& db) {
    db.execute_script(
        "DELETE FROM sync_versions; DELETE FROM sync_progress; DELETE FROM sync_objects; DELETE FROM sync_outbox; "
        "UPDATE sync_settings SET enabled = 0, capture = 0, device_id = NULL, backend = NULL, "
        "encrypted_backend_secret = NULL, encrypted_sync_key = NULL, since_snapshot = 0, last_synced_at = NULL, "
        "last_error = NULL WHERE id = 1;");
}

void load_state(db::Connection& db, const CryptoService& crypto, Replica& replica, SyncLedger& ledger) {
    crypto::BulkCipher cipher(crypto);
    std::vector<Version> versions;
    // Every stored version is opened before the Replica is loaded, so one unreadable row makes the
    // whole load throw.
    for (const auto& r : db.query("SELECT * FROM sync_versions")) {
        const Json body = open_json(cipher, r.get<db::Blob>("encrypted_version"));
        versions.push_back({{r.get<std::string>("kind"), r.get<std::string>("record_id")},
                            {r.get<std::uint64_t>("wall"), r.get<std::uint32_t>("counter")},
                            r.get<std::string>("device"),
                            r.get<bool>("deleted"),
                            body.at("fields"),
                            body.at("changed").get<std::vector<std::string>>(),
                            seen_from_json(body)});
    }
    std::map<std::string, DeviceProgress> progress;
    for (const auto& r : db.query("SELECT * FROM sync_progress")) {
        auto& p = progress[r.get<std::string>("device")];
        p.seq = r.get<std::uint64_t>("seq");
        p.hlc = {r.get<std::uint64_t>("wall"), r.get<std::uint32_t>("counter")};
        // ahead is NULL when the device had nothing ahead, which is how store_state writes an
        // empty one.
        if (auto ahead = r.get<std::optional<std::string>>("ahead")) read_ahead(Json::parse(*ahead), p);
    }
    replica.load(std::move(versions), std::move(progress), {});
    ledger = {};
    // Rows come sorted by position, then name, so own names return in their stored order and
    // pending batches in seq order, their position being their seq.
    for (const auto& r : db.query("SELECT * FROM sync_objects ORDER BY position, name")) {
        const auto name = r.get<std::string>("name"), state = r.get<std::string>("state");
        ledger.seen.insert(name);
        if (state == "own") ledger.own.push_back(name);
        if (state == "pending")
            ledger.pending.push_back(stored_pending(cipher, name, r.get<db::Blob>("encrypted_batch")));
    }
    // Every name went into seen first. Pending names are then moved out of seen and into
    // pending_stored, leaving seen with the names in the 'seen' and 'own' states.
    for (const auto& p : ledger.pending) {
        ledger.seen.erase(p.name);
        ledger.pending_stored.insert(p.name);
    }
    ledger.since_snapshot = db.query_scalar<std::size_t>("SELECT since_snapshot FROM sync_settings WHERE id = 1");
}

void store_state(db::Connection& db, const CryptoService& crypto, const Replica& replica,
                 const std::set<RecordKey>& keys, SyncLedger& ledger) {
    // Removes every stored version of a record; it runs for records gone from the replica and for
    // those holding more than one version.
    auto forget = db.prepare("DELETE FROM sync_versions WHERE kind = ? AND record_id = ?");
    std::vector<const Version*> versions;
    for (const auto& key : keys) {
        const auto* state = replica.find(key);
        // A record's versions are only ever added to until it holds the most kept: one of a single version
        // has at most that version stored (a first sync's every record), so nothing needs clearing first.
        if (!state || state->versions().size() > 1) forget.execute(key.kind, key.id);
        if (state)
            for (const auto& v : state->versions()) versions.push_back(&v);
    }
    // A row that conflicts with one already stored is skipped, not replaced.
    auto keep = db.prepare(
        "INSERT OR IGNORE INTO sync_versions (kind, record_id, wall, counter, device, deleted, encrypted_version) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    constexpr std::size_t kRound = 4096;  // sealed values held at once
    // Versions are sealed and written a round at a time: 10000 versions go in rounds of 4096, 4096
    // and 1808, each round's blobs written before the next round is sealed.
    for (std::size_t first = 0; first < versions.size(); first += kRound) {
        const std::span round(versions.data() + first, std::min(kRound, versions.size() - first));
        const auto sealed = sealed_versions(crypto, round);
        for (std::size_t i = 0; i < round.size(); ++i) {
            const Version& v = *round[i];
            keep.execute(v.key.kind, v.key.id, v.hlc.wall_ms, v.hlc.counter, v.device, v.deleted, sealed[i]);
        }
    }
    crypto::BulkCipher cipher(crypto);
    // Progress is rewritten whole from every device in the replica, not only from the devices of
    // `keys`.
    db.execute("DELETE FROM sync_progress");
    auto progress = db.prepare("INSERT INTO sync_progress (device, seq, wall, counter, ahead) VALUES (?, ?, ?, ?, ?)");
    for (const auto& [device, p] : replica.progress()) {
        std::optional<std::string> ahead;
        if (!p.ahead.empty()) ahead = json_text(ahead_json(p));
        progress.execute(device, p.seq, p.hlc.wall_ms, p.hlc.counter, ahead);
    }
    // The ledger is written last, on the same connection, with one cipher for its new pending
    // batches.
    store_ledger(db, cipher, ledger);
}

// The triggers add at most one outbox row per kind and record id, so this counts the distinct
// records noted as changed.
std::size_t outbox_size(db::Connection& db) { return db.query_scalar<std::size_t>("SELECT COUNT(*) FROM sync_outbox"); }

}  // namespace k5::sync
