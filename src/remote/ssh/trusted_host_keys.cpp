/*
 * Copies host keys between the profile's trusted_host_keys table and a KnownHosts store. Keys go
 * into the table one upsert at a time, or from the store for the profile's servers.
 * record_kept_host_keys goes the other way: it writes the keys of the given ids into the store
 * after checking their characters.
 */
#include "remote/ssh/trusted_host_keys.hpp"

#include <cctype>
#include <set>
#include <string_view>

#include "core/log.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {
namespace {

// True only for non-empty text in which every character is a letter, a digit or one of `extra`; a
// host such as *.lan fails on the '*'.
bool only(const std::string& text, std::string_view extra) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && extra.find(c) == std::string_view::npos) return false;
    return true;
}

// A synced record becomes a line of the known_hosts file: nothing in it may add a pattern (a wildcard host
// would trust the key everywhere), a marker or another line.
bool recordable(const TrustedHostKey& k) {
    return only(k.host, ".-_:%") && only(k.type, "@.-") && only(k.base64, "+/=");
}

}  // namespace

void keep_trusted_host_key(db::Connection& db, const TrustedHostKey& key) {
    // The WHERE on the update turns re-keeping an unchanged key into a no-op, so updated_at moves
    // only when the key text differs.
    db.execute(
        "INSERT INTO trusted_host_keys (id, host, port, key_type, key_base64) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET key_base64 = excluded.key_base64, updated_at = CURRENT_TIMESTAMP "
        "WHERE key_base64 != excluded.key_base64",
        known_hosts_name(key.host, key.port) + " " + key.type, key.host, static_cast<std::int64_t>(key.port), key.type,
        key.base64);
}

void keep_stored_host_keys(db::Connection& db, const KnownHosts& store) {
    // A set, so a host and port shared by several servers is handled once.
    std::set<std::pair<std::string, std::int64_t>> hosts;
    for (const auto& r : db.query("SELECT DISTINCT host, port FROM servers"))
        hosts.insert({r.get<std::string>(0), r.get<std::int64_t>(1)});
    for (const auto& [host, port] : hosts) {
        if (port < 1 || port > 65535) continue;
        const auto p = static_cast<std::uint16_t>(port);
        for (const auto& k : store.keys(host, p))
            if (k.marker == KnownHostKey::Marker::None) keep_trusted_host_key(db, {host, p, k.type, k.base64});
    }
}

std::size_t record_kept_host_keys(db::Connection& db, const KnownHosts& store, const std::vector<std::string>& ids) {
    std::size_t added = 0;
    for (const auto& id : ids) {
        auto row = db.query_optional("SELECT host, port, key_type, key_base64 FROM trusted_host_keys WHERE id = ?", id);
        if (!row) continue;
        const auto port = row->get<std::int64_t>("port");
        const TrustedHostKey key{row->get<std::string>("host"), static_cast<std::uint16_t>(port),
                                 row->get<std::string>("key_type"), row->get<std::string>("key_base64")};
        // A row that fails the port range or the character checks is logged by its id and skipped;
        // the remaining ids are still processed.
        if (port < 1 || port > 65535 || !recordable(key)) {
            log_err("A synced host key that cannot be a known_hosts line was left out: " + id);
            continue;
        }
        // A store failure for one key is logged without stopping the loop; only keys the store
        // reports as Added are counted.
        try {
            if (store.record(key.host, key.port, key.type, key.base64) == KnownHosts::Recorded::Added) ++added;
        } catch (const SshFailure& e) {
            log_err(std::string("A synced host key was not recorded: ") + e.what());
        }
    }
    return added;
}

}  // namespace k5
