/*
 * Opens a console session on a saved telnet server and answers the session id that ConsoleSessions
 * gives back. It looks the server up and checks its protocol, then opens the session log if asked,
 * and then connects. It hands the socket, a TelnetCodec sized to the console's default columns and
 * rows, and the log to ConsoleSessions. Any step can throw and end the attempt.
 */
#include "remote/telnet/telnet_sessions.hpp"

#include <ctime>
#include <memory>
#include <system_error>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "inventory/server_manager.hpp"
#include "inventory/session_log_settings.hpp"
#include "remote/console/console_session.hpp"
#include "remote/console/console_sessions.hpp"
#include "remote/session_log/session_log.hpp"
#include "remote/telnet/telnet_codec.hpp"
#include "remote/telnet/telnet_connect.hpp"

namespace k5 {

namespace {
// Opens the log as the server's effective setting says, headed with its name, host, user and the
// current time. A system_error becomes a PlainError that names the setting's folder.
std::shared_ptr<SessionLog> telnet_log(ServerManager& servers, const Server& server) {
    auto setting = effective_session_log_setting(*servers.pool(), server.id);
    try {
        return open_session_log(setting, {server.name, server.host, server.username, std::time(nullptr)});
    } catch (const std::system_error& e) {
        throw PlainError("Failed to open the session log in " + setting->folder + ": " +
                         os_error_text(e.code().value()));
    }
}
}  // namespace

std::string open_telnet_session(ServerManager& servers, ConsoleSessions& consoles, EventSink& events,
                                const std::string& server_id, bool logged) {
    Server server = servers.get_server(server_id);
    // Checked before the log or the connection is opened, so a server of another protocol creates
    // neither.
    if (server.protocol != "telnet")
        throw AppError::invalid_input("The server " + echoed(server.name) + " is not a telnet server");
    // The log is opened before connecting, so a log that cannot be opened stops the session before
    // any network traffic.
    auto log = logged ? telnet_log(servers, server) : nullptr;
    log_out("🔌 [Telnet] Connecting to " + echoed(server.host) + ":" + std::to_string(server.port));
    UniqueFd line = connect_telnet(server.host, server.port, kTelnetConnectLimit);
    // The "host:port" text is the peer that the codec names in its sentence when the session ends.
    auto codec = std::make_unique<TelnetCodec>(server.host + ":" + std::to_string(server.port), ConsoleSession::kCols,
                                               ConsoleSession::kRows);
    return consoles.start(events, std::move(line), std::move(codec), std::move(log));
}

}  // namespace k5
