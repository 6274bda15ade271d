#include <string>

#include "app/app_state.hpp"
#include "commands/commands.hpp"
#include "remote/port_forward/port_forwards.hpp"

namespace k5 {

namespace {

// The definitions belong to no profile: these commands answer at once, on the calling thread.
void add_inline(Dispatcher& d, const char* name, CommandBody body) {
    d.add({name, CommandMode::Inline, std::move(body), false});
}

}  // namespace

void register_port_forward_commands(Dispatcher& d) {
    add_inline(d, "port_forward_list", [](const CommandArgs& a, CommandContext&) {
        Json out = Json::array();
        for (const auto& f : PORT_FORWARDS.list(a.required<std::string>("serverId"))) out.push_back(to_json(f));
        return out;
    });
    add_inline(d, "port_forward_create", [](const CommandArgs& a, CommandContext&) {
        a.required<std::string>("sessionId");  // required, though a definition does not depend on it
        auto server_id = a.required<std::string>("serverId");
        auto input = a.required<PortForwardInput>("input");
        return to_json(PORT_FORWARDS.create(server_id, input));
    });
    add_inline(d, "port_forward_update", [](const CommandArgs& a, CommandContext&) {
        auto server_id = a.required<std::string>("serverId");
        auto forward_id = a.required<std::string>("forwardId");
        auto input = a.required<PortForwardInput>("input");
        PORT_FORWARDS.update(server_id, forward_id, input);
        return Json(nullptr);
    });
    add_inline(d, "port_forward_stop", [](const CommandArgs& a, CommandContext&) {
        auto server_id = a.required<std::string>("serverId");
        PORT_FORWARDS.stop(server_id, a.required<std::string>("forwardId"));
        return Json(nullptr);
    });
    add_inline(d, "port_forward_delete", [](const CommandArgs& a, CommandContext&) {
        auto server_id = a.required<std::string>("serverId");
        PORT_FORWARDS.remove(server_id, a.required<std::string>("forwardId"));
        return Json(nullptr);
    });
    d.add({"port_forward_start", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto session_id = a.required<std::string>("sessionId");
               auto server_id = a.required<std::string>("serverId");
               auto forward_id = a.required<std::string>("forwardId");
               auto holder = ctx.state().active_profile;
               PORT_FORWARDS.start(server_id, forward_id, session_id, [&] { return holder->get()->ssh_manager; });
               return Json(nullptr);
           }});
}

}  // namespace k5
