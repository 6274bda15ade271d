#pragma once
// The queue's entries and settings in the profile's database. Each entry is stored as its JSON record,
// encrypted under the profile's key (it names paths and servers, and failures quote them).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"
#include "remote/queue/queue_entry.hpp"

namespace k5 {

struct QueueSettings {
    static constexpr unsigned kDefaultRunning = 3;
    static constexpr unsigned kMaxRunning = 16;
    unsigned max_running = kDefaultRunning;
    // Bytes per second by server id; a server not named has no limit.
    std::map<std::string, std::uint64_t> speed_limits;
};

Json to_json(const QueueSettings& settings);
// AppError InvalidInput for a running limit outside 1..kMaxRunning or a limit that is not a number.
QueueSettings settings_from_json(const Json& value);

class QueueStore {
public:
    QueueStore(std::shared_ptr<db::Pool> pool, std::shared_ptr<CryptoService> crypto);

    // In queue order. A record that no longer decrypts or reads is left out (and logged), not fatal.
    std::vector<QueueEntry> load() const;
    void save(const QueueEntry& entry, std::int64_t position) const;
    void remove(const std::string& id) const;
    void remove_finished() const;

    QueueSettings load_settings() const;
    void save_settings(const QueueSettings& settings) const;

private:
    std::shared_ptr<db::Pool> pool_;
    std::shared_ptr<CryptoService> crypto_;
};

}  // namespace k5
