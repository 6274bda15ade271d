#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "profile/db/database.hpp"
#include "remote/ssh/known_hosts.hpp"

namespace k5 {

// The host keys the user trusted, kept in the profile ("trusted_host_keys") so they travel with it to the
// user's other machines; the app's known_hosts file (KnownHosts) stays what every connection checks. A row's
// id names the host, port and key type, so two machines trusting the same host write the same record.
struct TrustedHostKey {
    std::string host;
    std::uint16_t port = 22;
    std::string type;
    std::string base64;
};

// Keeps a key the user trusted; a key of that host, port and type kept before is replaced.
void keep_trusted_host_key(db::Connection& db, const TrustedHostKey& key);
// Keeps every plain key `store` holds for the hosts and ports of the profile's servers (what was trusted
// before the profile kept its keys).
void keep_stored_host_keys(db::Connection& db, const KnownHosts& store);
// Records the kept keys of these ids in `store`, never over another key of the same type it holds (that one
// stays, and a connection shows the mismatch). Answers how many were added.
std::size_t record_kept_host_keys(db::Connection& db, const KnownHosts& store, const std::vector<std::string>& ids);

}  // namespace k5
