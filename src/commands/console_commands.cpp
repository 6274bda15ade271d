/*
 * Registers the commands for console sessions: telnet and serial connections, serial device
 * listing, terminal input, resize, visibility and break, the session log path, and disconnection.
 * All but the device listing need an unlocked profile. The terminal commands carry a CallOrder
 * keyed on the session id.
 */
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "local/local_session_log.hpp"
#include "local/serial/serial_devices.hpp"
#include "local/serial/serial_sessions.hpp"
#include "remote/console/console_sessions.hpp"
#include "remote/telnet/telnet_sessions.hpp"

namespace k5 {

namespace {
// The console sessions come from the open profile's services.
std::shared_ptr<ConsoleSessions> consoles_of(CommandContext& ctx) { return services_of(ctx)->consoles; }

// The terminal of a console session: what the page types and the size it draws, in the order it called.
void add_console_terminal_commands(Dispatcher& d) {
    d.add(
        "console_send_input", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            auto data = a.required<std::vector<std::uint8_t>>("data");
            // The input bytes are carried into the string one for one, with no text decoding.
            consoles_of(ctx)->input(id, std::string(data.begin(), data.end()));
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
    d.add(
        "console_resize_terminal", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            // Columns and rows are read as 16-bit unsigned values.
            auto cols = a.required<std::uint16_t>("cols");
            auto rows = a.required<std::uint16_t>("rows");
            consoles_of(ctx)->resize(id, cols, rows);
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
    d.add(
        "console_terminal_visible", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            auto id = a.required<std::string>("sessionId");
            consoles_of(ctx)->set_visible(id, a.required<bool>("visible"));
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
    d.add(
        "console_send_break", CommandMode::Task, StateAccess::Unlocked,
        [](const CommandArgs& a, CommandContext& ctx) {
            consoles_of(ctx)->send_break(a.required<std::string>("sessionId"));
            return Json(nullptr);
        },
        CallOrder{"sessionId"});
}
}  // namespace

void register_console_commands(Dispatcher& d) {
    // Connecting runs on Lane::Connect. Logging is on unless logged is given as false.
    d.add("telnet_connect", CommandMode::Task, StateAccess::Unlocked, Lane::Connect,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              bool logged = a.optional<bool>("logged").value_or(true);
              auto services = services_of(ctx);
              return Json(
                  open_telnet_session(*services->server_manager, *services->consoles, ctx.events, server_id, logged));
          });
    // The serial devices present now; the page asks again while it offers them, so a device plugged in shows.
    d.add("serial_list_devices", CommandMode::Task, [](const CommandArgs&, CommandContext&) {
        Json out = Json::array();
        for (const auto& device : list_serial_devices()) out.push_back(to_json(device));
        return out;
    });
    d.add("serial_connect", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto settings = a.required<SerialSettings>("settings");
        bool logged = a.optional<bool>("logged").value_or(true);
        auto profile = profile_of(ctx);
        // The log is named after the device's file name, so "/dev/ttyUSB0" gives "ttyUSB0".
        auto name = std::filesystem::path(settings.device).filename().string();
        // With logging off, no log is opened and the session gets a null log.
        auto log = logged ? open_local_session_log(*profile->database->pool, "serial", name) : nullptr;
        // The same profile handle fetched above supplies the consoles, so the log and the session
        // belong to one profile.
        return Json(open_serial_session(*services_of(*profile).consoles, ctx.events, settings, std::move(log)));
    });
    d.add("serial_connect_server", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              bool logged = a.optional<bool>("logged").value_or(true);
              auto services = services_of(ctx);
              return Json(open_serial_server_session(*services->server_manager, *services->consoles, ctx.events,
                                                     server_id, logged));
          });
    add_console_terminal_commands(d);
    d.add("console_session_log_path", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto path = consoles_of(ctx)->log_path(a.required<std::string>("sessionId"));
              // A session without a log path answers null.
              return path ? Json(*path) : Json(nullptr);
          });
    d.add("console_disconnect", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              consoles_of(ctx)->stop(a.required<std::string>("sessionId"));
              return Json(nullptr);
          });
}

}  // namespace k5
