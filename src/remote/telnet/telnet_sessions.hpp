#pragma once
#include <chrono>
#include <string>

#include "inventory/server.hpp"

namespace k5 {

class ConsoleSessions;
class EventSink;
class ServerManager;

constexpr auto kTelnetConnectLimit = std::chrono::seconds(15);

// Opens a terminal on the saved telnet server `server_id`: connects, and registers the console session (logged
// as the server's session log settings say, unless `logged` is false). The login is the server's own: it asks in
// the terminal. Answers the session id. AppError NotFound for an unknown server, InvalidInput for a server of
// another protocol; PlainError with a plain sentence when the connection or the log cannot be opened.
std::string open_telnet_session(ServerManager& servers, ConsoleSessions& consoles, EventSink& events,
                                const std::string& server_id, bool logged = true);

}  // namespace k5
