/*
 * Registers the commands on the open profile's port forwards, each reaching PortForwards through
 * forwards_of. The commands that list, create, update, stop and delete definitions run Inline and
 * are keyed by serverId. Following a session and starting a forward also take a sessionId, and run
 * as Task commands on the Peer lane. Every command needs an unlocked profile.
 */
#include <string>

#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "remote/port_forward/port_forwards.hpp"

namespace k5 {

namespace {
// The open profile's forwards; a locked profile lists, starts and stops none.
std::shared_ptr<PortForwards> forwards_of(CommandContext& ctx) { return services_of(ctx)->port_forwards; }
}  // namespace

void register_port_forward_commands(Dispatcher& d) {
    d.add("port_forward_list", CommandMode::Inline, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              Json out = Json::array();
              // The list is read for one server, and each forward is serialised with to_json.
              for (const auto& f : forwards_of(ctx)->list(a.required<std::string>("serverId")))
                  out.push_back(to_json(f));
              return out;
          });
    d.add("port_forward_create", CommandMode::Inline, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              a.required<std::string>("sessionId");  // required, though a definition does not depend on it
              auto server_id = a.required<std::string>("serverId");
              auto input = a.required<PortForwardInput>("input");
              // The answer is the created forward, serialised with to_json.
              return to_json(forwards_of(ctx)->create(server_id, input));
          });
    d.add("port_forward_update", CommandMode::Inline, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              auto forward_id = a.required<std::string>("forwardId");
              auto input = a.required<PortForwardInput>("input");
              // Update, stop and delete each name the forward by both its server and its own id,
              // and answer null once the call returns.
              forwards_of(ctx)->update(server_id, forward_id, input);
              return Json(nullptr);
          });
    d.add("port_forward_stop", CommandMode::Inline, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              forwards_of(ctx)->stop(server_id, a.required<std::string>("forwardId"));
              return Json(nullptr);
          });
    d.add("port_forward_delete", CommandMode::Inline, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              forwards_of(ctx)->remove(server_id, a.required<std::string>("forwardId"));
              return Json(nullptr);
          });
    d.add("port_forward_follow_session", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto server_id = a.required<std::string>("serverId");
              Json out = Json::array();
              // Answers with the forwards that follow_session returns for this server and session.
              for (const auto& f : forwards_of(ctx)->follow_session(server_id, a.required<std::string>("sessionId")))
                  out.push_back(to_json(f));
              return out;
          });
    d.add("port_forward_start", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto server_id = a.required<std::string>("serverId");
              auto forward_id = a.required<std::string>("forwardId");
              // The arguments are read in the order sessionId, serverId, forwardId, but start
              // takes server, forward and then session.
              forwards_of(ctx)->start(server_id, forward_id, session_id);
              return Json(nullptr);
          });
}

}  // namespace k5
