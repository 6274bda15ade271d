#include "app/app_state.hpp"
#include "commands/commands.hpp"

namespace k5 {

void register_profile_commands(Dispatcher& d) {
    d.add({"check_setup_needed", CommandMode::Task, [](const CommandArgs&, CommandContext& ctx) {
               return Json(ctx.state().profile_registry->list().empty());
           }});
    d.add({"get_profiles", CommandMode::Task, [](const CommandArgs&, CommandContext& ctx) {
               Json out = Json::array();
               for (const auto& p : ctx.state().profile_registry->list()) out.push_back(to_json(p));
               return out;
           }});
}

}  // namespace k5
