/*
 * Registers the commands that read a remote host's state for one session: OS support, system info,
 * current metrics, services, network connections and a status sample. One more command runs an
 * action on a named service. Each read command is built by session_body, which takes the required
 * sessionId, reaches the open profile's collector through collector_of and serialises the
 * collector's answer with to_json. All of them are Task commands on the Peer lane and need an
 * unlocked profile.
 */
#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "remote/insights/insights_collector.hpp"

namespace k5 {

namespace {
// The profile itself is not held while the host answers. Its sessions are its data: a locked profile
// has none to offer.
std::shared_ptr<InsightsCollector> collector_of(CommandContext& ctx) { return services_of(ctx)->insights_collector; }

// The body of a command whose one argument is the session: op(collector, session id) answers.
template <class Op>
CommandBody session_body(Op op) {
    // The closure keeps its own copy of op, so the body can outlive the lambda passed to
    // session_body.
    return [op](const CommandArgs& a, CommandContext& ctx) {
        auto id = a.required<std::string>("sessionId");
        // The collector is looked up on each call rather than at registration, so every call uses
        // the profile that is open when it runs.
        return op(*collector_of(ctx), id);
    };
}
}  // namespace

void register_insights_commands(Dispatcher& d) {
    d.add("insights_check_os_support", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          session_body(
              [](const InsightsCollector& c, const std::string& id) { return to_json(c.check_os_support(id)); }));
    d.add(
        "insights_get_system_info", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
        session_body([](const InsightsCollector& c, const std::string& id) { return to_json(c.get_system_info(id)); }));
    d.add("insights_get_current_metrics", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          session_body(
              [](const InsightsCollector& c, const std::string& id) { return to_json(c.get_current_metrics(id)); }));
    d.add("insights_list_services", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          session_body([](const InsightsCollector& c, const std::string& id) { return to_json(c.list_services(id)); }));
    d.add("insights_execute_service_action", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              // This command takes three arguments, so it is written out here rather than built
              // with session_body.
              auto id = a.required<std::string>("sessionId");
              auto action = a.required<std::string>("action");
              auto name = a.required<std::string>("serviceName");
              // Nothing is caught here, so an exception from the collector ends the command; if
              // the call returns, the answer is null.
              collector_of(ctx)->execute_service_action(id, action, name);
              return Json(nullptr);
          });
    d.add("insights_list_network_connections", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          session_body([](const InsightsCollector& c, const std::string& id) {
              return to_json(c.list_network_connections(id));
          }));
    d.add("insights_get_status_sample", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          session_body(
              [](const InsightsCollector& c, const std::string& id) { return to_json(c.get_status_sample(id)); }));
}

}  // namespace k5
