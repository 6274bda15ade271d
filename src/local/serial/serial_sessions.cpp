/*
 * Opens serial console sessions, either from settings given directly or from a saved server. The
 * server path checks the protocol and that the serial settings could be read, opens a session log
 * only when asked, then hands over to open_serial_session, which opens the device and gives the
 * descriptor and a SerialCodec to ConsoleSessions::start, answering the id it returns.
 */
#include "local/serial/serial_sessions.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/log.hpp"
#include "inventory/server_manager.hpp"
#include "local/local_session_log.hpp"
#include "local/serial/serial_codec.hpp"
#include "local/serial/serial_line.hpp"
#include "remote/console/console_sessions.hpp"

namespace k5 {

std::string open_serial_session(ConsoleSessions& consoles, EventSink& events, const SerialSettings& settings,
                                std::shared_ptr<SessionLog> log) {
    // Logged before the open, so the attempt shows even when open_serial_line throws.
    log_out("🔌 [Serial] Opening " + settings.device + " at " + std::to_string(settings.speed));
    UniqueFd line = open_serial_line(settings);
    return consoles.start(events, std::move(line), std::make_unique<SerialCodec>(settings.device, settings.enter),
                          std::move(log));
}

std::string open_serial_server_session(ServerManager& servers, ConsoleSessions& consoles, EventSink& events,
                                       const std::string& server_id, bool logged) {
    Server server = servers.get_server(server_id);
    if (server.protocol != kSerialProtocol)
        throw AppError::invalid_input("The server " + echoed(server.name) + " is not a serial line");
    // An empty serial field on a server whose protocol is serial means its stored settings could
    // not be read.
    if (!server.serial)
        throw AppError::invalid_input("The serial line " + echoed(server.name) +
                                      " has settings this version cannot read: edit it and save it again");
    auto log = logged ? open_local_session_log(*servers.pool(), server.id, server.name) : nullptr;
    return open_serial_session(consoles, events, *server.serial, std::move(log));
}

}  // namespace k5
