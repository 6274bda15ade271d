#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "profile/crypto_service.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// Whether commands typed in terminals are kept (off until the user turns it on), and how many per server.
struct CommandHistorySettings {
    static constexpr std::int64_t kDefaultPerServer = 500;
    static constexpr std::int64_t kMostPerServer = 10000;
    bool enabled = false;
    std::int64_t per_server = kDefaultPerServer;
};

// {"enabled", "perServer"}
Json to_json(const CommandHistorySettings& s);

// The commands typed in each saved server's terminals (command_history), newest first and each once, at most
// the settings' number per server; the text is encrypted under the profile's session key. Nothing is kept
// while the history is off. The history stays on this machine (the profile's sync does not send it); a
// server's history goes with the server. Every call throws AppError (database, encryption).
class CommandHistory {
public:
    static constexpr std::size_t kLongestCommand = 4096;

    CommandHistory(db::Pool& pool, const CryptoService& crypto) : pool_(pool), crypto_(crypto) {}

    CommandHistorySettings settings() const;
    // A lower number lets each server's oldest commands go at once. InvalidInput outside 1..10,000.
    void save_settings(const CommandHistorySettings& settings) const;

    // The server's commands, newest first; none while the history is off. A record that no longer
    // decrypts is left out.
    std::vector<std::string> list(const std::string& server_id) const;
    // Keeps `command` as the server's newest, in place of an earlier equal one, and lets the oldest past the
    // limit go. False, keeping nothing, while the history is off. InvalidInput for a command that is not one
    // line of 1 to 4,096 bytes; NotFound "Server not found: {id}".
    bool add(const std::string& server_id, const std::string& command) const;
    // Forgets the server's commands, or every server's when none is named.
    void clear(const std::optional<std::string>& server_id) const;

private:
    db::Pool& pool_;
    const CryptoService& crypto_;
};

}  // namespace k5
