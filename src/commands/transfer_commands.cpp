#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

void register_transfer_commands(Dispatcher& d) {
    d.add("cancel_transfer", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto id = a.required<std::string>("transferId");
        return Json(services_of(*ctx.state().active_profile->get_unlocked()).transfers->cancel(id));
    });
}

}  // namespace k5
