#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "remote/port_forward/port_forwards.hpp"

namespace k5 {

void register_port_forward_commands(Dispatcher& d) {
    // The definitions belong to no profile: these commands answer at once, on the calling thread.
    d.add("port_forward_list", CommandMode::Inline, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        Json out = Json::array();
        for (const auto& f : PORT_FORWARDS.list(a.required<std::string>("serverId"))) out.push_back(to_json(f));
        return out;
    });
    d.add("port_forward_create", CommandMode::Inline, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        a.required<std::string>("sessionId");  // required, though a definition does not depend on it
        auto server_id = a.required<std::string>("serverId");
        auto input = a.required<PortForwardInput>("input");
        return to_json(PORT_FORWARDS.create(server_id, input));
    });
    d.add("port_forward_update", CommandMode::Inline, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto server_id = a.required<std::string>("serverId");
        auto forward_id = a.required<std::string>("forwardId");
        auto input = a.required<PortForwardInput>("input");
        PORT_FORWARDS.update(server_id, forward_id, input);
        return Json(nullptr);
    });
    d.add("port_forward_stop", CommandMode::Inline, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto server_id = a.required<std::string>("serverId");
        PORT_FORWARDS.stop(server_id, a.required<std::string>("forwardId"));
        return Json(nullptr);
    });
    d.add("port_forward_delete", CommandMode::Inline, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        auto server_id = a.required<std::string>("serverId");
        PORT_FORWARDS.remove(server_id, a.required<std::string>("forwardId"));
        return Json(nullptr);
    });
    d.add("port_forward_start", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto session_id = a.required<std::string>("sessionId");
        auto server_id = a.required<std::string>("serverId");
        auto forward_id = a.required<std::string>("forwardId");
        auto holder = ctx.state().active_profile;
        PORT_FORWARDS.start(server_id, forward_id, session_id, [&] { return services_of(*holder->get()).ssh_manager; });
        return Json(nullptr);
    });
}

}  // namespace k5
