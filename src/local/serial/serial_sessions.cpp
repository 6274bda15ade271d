#include "local/serial/serial_sessions.hpp"

#include "core/log.hpp"
#include "local/serial/serial_codec.hpp"
#include "local/serial/serial_line.hpp"
#include "remote/console/console_sessions.hpp"

namespace k5 {

std::string open_serial_session(ConsoleSessions& consoles, EventSink& events, const SerialSettings& settings,
                                std::shared_ptr<SessionLog> log) {
    log_out("🔌 [Serial] Opening " + settings.device + " at " + std::to_string(settings.speed));
    UniqueFd line = open_serial_line(settings);
    return consoles.start(events, std::move(line), std::make_unique<SerialCodec>(settings.device, settings.enter),
                          std::move(log));
}

}  // namespace k5
