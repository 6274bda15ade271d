#pragma once
#include <memory>
#include <string>

#include "local/serial/serial_settings.hpp"

namespace k5 {

class ConsoleSessions;
class EventSink;
class SessionLog;

// Opens the serial line of `settings` and registers its console session; answers the session id. Throws
// PlainError as open_serial_line does.
std::string open_serial_session(ConsoleSessions& consoles, EventSink& events, const SerialSettings& settings,
                                std::shared_ptr<SessionLog> log = nullptr);

}  // namespace k5
