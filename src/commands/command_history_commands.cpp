/*
 * Registers the commands that read and change the unlocked profile's command history and its
 * settings. Each command builds a CommandHistory over the profile's database pool and crypto
 * service, then makes one call on it.
 */
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "inventory/command_history.hpp"

namespace k5 {

namespace {

CommandHistory history_of(const ActiveProfileData& profile) {
    // A new CommandHistory is built on each call. It keeps nothing between commands.
    return CommandHistory(*profile.database->pool, *profile.crypto_service);
}

Json array_of(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(item);
    return out;
}

}  // namespace

// The commands typed in saved servers' terminals, offered again as the user types.
void register_command_history_commands(Dispatcher& d) {
    d.add("get_command_history_settings", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) { return to_json(history_of(*profile_of(ctx)).settings()); });
    d.add("save_command_history_settings", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              const auto profile = profile_of(ctx);
              const auto history = history_of(*profile);
              // The stored settings are read first, so an omitted perServer keeps its current
              // value.
              CommandHistorySettings s = history.settings();
              s.enabled = a.required<bool>("enabled");
              s.per_server = a.optional<std::int64_t>("perServer").value_or(s.per_server);
              history.save_settings(s);
              return to_json(s);
          });
    d.add("command_history_list", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              return array_of(history_of(*profile_of(ctx)).list(a.required<std::string>("serverId")));
          });
    d.add("command_history_add", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              return Json(history_of(*profile_of(ctx))
                              .add(a.required<std::string>("serverId"), a.required<std::string>("command")));
          });
    d.add("command_history_clear", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              // serverId is optional and is passed on as given, absence included.
              history_of(*profile_of(ctx)).clear(a.optional<std::string>("serverId"));
              return Json(nullptr);
          });
}

}  // namespace k5
