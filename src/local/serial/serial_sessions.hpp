#pragma once
#include <memory>
#include <string>

#include "inventory/serial_settings.hpp"

namespace k5 {

class ConsoleSessions;
class EventSink;
class ServerManager;
class SessionLog;

// Opens the serial line of `settings` and registers its console session; answers the session id. Throws
// PlainError as open_serial_line does.
std::string open_serial_session(ConsoleSessions& consoles, EventSink& events, const SerialSettings& settings,
                                std::shared_ptr<SessionLog> log = nullptr);

// Opens the saved serial line `server_id` as open_serial_session does, logged (unless `logged` is false) as
// that server's log settings say. Invalid input for a server that is not a serial line or whose settings this
// build cannot read.
std::string open_serial_server_session(ServerManager& servers, ConsoleSessions& consoles, EventSink& events,
                                       const std::string& server_id, bool logged);

}  // namespace k5
