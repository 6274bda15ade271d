#include <string>

#include "app/app_state.hpp"
#include "commands/commands.hpp"
#include "remote/insights/insights_collector.hpp"

namespace k5 {

namespace {
// The profile itself is not held while the host answers.
std::shared_ptr<InsightsCollector> collector_of(CommandContext& ctx) {
    return ctx.state().active_profile->get()->insights_collector;
}

// A command whose one argument is the session: op(collector, session id) answers.
template <class Op>
CommandSpec session_command(const char* name, Op op) {
    return {name, CommandMode::Task, [op](const CommandArgs& a, CommandContext& ctx) {
                auto id = a.required<std::string>("sessionId");
                return op(*collector_of(ctx), id);
            }};
}
}  // namespace

void register_insights_commands(Dispatcher& d) {
    d.add(session_command("insights_check_os_support", [](const InsightsCollector& c, const std::string& id) {
        return to_json(c.check_os_support(id));
    }));
    d.add(session_command("insights_get_system_info", [](const InsightsCollector& c, const std::string& id) {
        return to_json(c.get_system_info(id));
    }));
    d.add(session_command("insights_get_current_metrics", [](const InsightsCollector& c, const std::string& id) {
        return to_json(c.get_current_metrics(id));
    }));
    d.add(session_command("insights_list_services", [](const InsightsCollector& c, const std::string& id) {
        return to_json(c.list_services(id));
    }));
    d.add({"insights_execute_service_action", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto action = a.required<std::string>("action");
               auto name = a.required<std::string>("serviceName");
               collector_of(ctx)->execute_service_action(id, action, name);
               return Json(nullptr);
           }});
    d.add(session_command("insights_list_network_connections", [](const InsightsCollector& c, const std::string& id) {
        return to_json(c.list_network_connections(id));
    }));
}

}  // namespace k5
