#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/unique_fd.hpp"
#include "remote/console/console_codec.hpp"

namespace k5 {

class ConsoleSession;
class EventSink;
class SessionLog;

// The profile's console sessions (telnet and serial) by id. The lock guards the map only; a stopped session
// is kept until its thread has returned, so stop() never waits; close() ends and joins them all.
class ConsoleSessions {
public:
    ~ConsoleSessions();

    // Registers a session on the connected `line` under a fresh id; answers the id. Refused once closed.
    std::string start(EventSink& events, UniqueFd line, std::unique_ptr<ConsoleCodec> codec,
                      std::shared_ptr<SessionLog> log = nullptr);
    bool contains(const std::string& id);
    // Each throws AppError NotFound "Session not found: {id}" for an id that is not registered.
    void input(const std::string& id, std::string_view text);
    void resize(const std::string& id, std::uint16_t cols, std::uint16_t rows);
    void set_visible(const std::string& id, bool visible);
    void send_break(const std::string& id);
    std::optional<std::string> log_path(const std::string& id);
    void stop(const std::string& id);
    // Ends every session and waits for their threads.
    void close();

private:
    std::shared_ptr<ConsoleSession> find(const std::string& id);

    std::mutex lock_;
    std::map<std::string, std::shared_ptr<ConsoleSession>> sessions_;
    std::vector<std::shared_ptr<ConsoleSession>> stopping_;
    bool closed_ = false;
};

}  // namespace k5
