/*
 * Persists queue entries and settings in two database tables. Each entry row keeps id, position
 * and state in plain columns, used for ordering and for clearing finished entries, and holds the
 * full record encrypted and base64-encoded. The settings table holds one row with an empty
 * server_id for the running limit, plus one row per server with a speed limit.
 */
#include "remote/queue/queue_store.hpp"

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "profile/base64.hpp"

namespace k5 {

namespace {
// 2^40 bytes per second: the 1 TiB/s bound that settings_from_json enforces.
constexpr std::uint64_t kMaxLimit = 1ull << 40;
}

Json to_json(const QueueSettings& settings) {
    Json limits = Json::object();
    for (const auto& [server, limit] : settings.speed_limits) limits[server] = limit;
    return Json{{"maxRunning", settings.max_running}, {"speedLimits", limits}};
}

QueueSettings settings_from_json(const Json& value) {
    QueueSettings s;
    if (!value.is_object()) throw AppError::invalid_input("Invalid transfer settings");
    // A missing maxRunning takes the default and is range-checked like any given value.
    auto running = value.value("maxRunning", Json(QueueSettings::kDefaultRunning));
    if (!running.is_number_integer() || running.get<std::int64_t>() < 1 ||
        running.get<std::int64_t>() > QueueSettings::kMaxRunning)
        throw AppError::invalid_input("Transfers at once must be from 1 to " +
                                      std::to_string(QueueSettings::kMaxRunning));
    s.max_running = running.get<unsigned>();
    auto limits = value.value("speedLimits", Json::object());
    if (!limits.is_object()) throw AppError::invalid_input("Invalid speed limits");
    for (const auto& [server, limit] : limits.items()) {
        // Negative and non-integer values are rejected before the unsigned reads below; zero is
        // accepted but not stored, meaning no limit.
        if (!limit.is_number_integer() || limit.get<std::int64_t>() < 0)
            throw AppError::invalid_input("A speed limit must be a whole number");
        if (server.empty()) throw AppError::invalid_input("A speed limit needs a server");
        if (limit.get<std::uint64_t>() > kMaxLimit) throw AppError::invalid_input("A speed limit is at most 1 TiB/s");
        if (limit.get<std::uint64_t>() > 0) s.speed_limits[server] = limit.get<std::uint64_t>();
    }
    return s;
}

QueueStore::QueueStore(std::shared_ptr<db::Pool> pool, std::shared_ptr<CryptoService> crypto)
    : pool_(std::move(pool)), crypto_(std::move(crypto)) {}

std::vector<QueueEntry> QueueStore::load() const {
    std::vector<QueueEntry> out;
    for (const db::Row& r : pool_->query("SELECT id, record FROM transfer_queue ORDER BY position")) {
        try {
            // Non-canonical base64, failed decryption and unparsable JSON are all caught per row,
            // so each bad row skips only itself.
            auto sealed = base64_decode_canonical(r.get<std::string>("record"));
            if (!sealed) throw AppError::invalid_input("Invalid queue record");
            SecretText text = crypto::decrypt(*crypto_, *sealed);
            out.push_back(entry_from_stored(Json::parse(text.view())));
        } catch (const std::exception& e) {
            log_err("⚠️  [Transfers] A queue record cannot be read and is left out: " + std::string(e.what()));
        }
    }
    return out;
}

void QueueStore::save(const QueueEntry& entry, std::int64_t position) const {
    std::string sealed = base64_encode(crypto::encrypt(*crypto_, json_text(stored_json(entry))));
    // An upsert keyed on id: saving an existing entry again replaces its position, state and
    // record.
    pool_->execute(
        "INSERT INTO transfer_queue (id, position, state, record, updated_at) VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP) "
        "ON CONFLICT(id) DO UPDATE SET position = excluded.position, state = excluded.state, "
        "record = excluded.record, updated_at = excluded.updated_at",
        entry.id, position, state_name(entry.state), sealed);
}

void QueueStore::remove(const std::string& id) const { pool_->execute("DELETE FROM transfer_queue WHERE id = ?", id); }

// Works on the plain state column, so no record needs decrypting; the names match those state_name
// produces.
void QueueStore::remove_finished() const {
    pool_->execute("DELETE FROM transfer_queue WHERE state IN ('done', 'failed', 'cancelled')");
}

QueueSettings QueueStore::load_settings() const {
    QueueSettings s;
    for (const db::Row& r : pool_->query("SELECT server_id, max_running, bytes_per_second FROM transfer_settings")) {
        auto server = r.get<std::string>("server_id");
        if (server.empty()) {
            auto running = r.get<std::int64_t>("max_running");
            // A stored value outside 1..kMaxRunning is ignored and the default stays.
            if (running >= 1 && running <= QueueSettings::kMaxRunning) s.max_running = static_cast<unsigned>(running);
        } else if (auto limit = r.get<std::int64_t>("bytes_per_second"); limit > 0) {
            s.speed_limits[server] = static_cast<std::uint64_t>(limit);
        }
    }
    return s;
}

void QueueStore::save_settings(const QueueSettings& s) const {
    // Deletes every row and then inserts the given settings, all within one transaction.
    pool_->transaction([&](db::Connection& tx) {
        tx.execute("DELETE FROM transfer_settings");
        tx.execute("INSERT INTO transfer_settings (server_id, max_running) VALUES ('', ?)", s.max_running);
        for (const auto& [server, limit] : s.speed_limits)
            tx.execute("INSERT INTO transfer_settings (server_id, bytes_per_second) VALUES (?, ?)", server, limit);
    });
}

}  // namespace k5
