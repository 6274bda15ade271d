#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "profile/active_profile.hpp"
#include "remote/foldersync/folder_sync.hpp"
#include "vault/vault_kind.hpp"
#include "vault/vault_records.hpp"

namespace k5 {

namespace {

// The folders and settings of a request, from the arguments.
SyncRequest request_of(const CommandArgs& a) {
    Json j{{"left", a.required<Json>("left")}, {"right", a.required<Json>("right")}};
    if (auto t = a.optional<std::int64_t>("toleranceSeconds")) j["toleranceSeconds"] = *t;
    if (auto c = a.optional<bool>("contentCheck")) j["contentCheck"] = *c;
    if (auto d = a.optional<std::string>("direction")) j["direction"] = *d;
    if (auto del = a.optional<bool>("deletes")) j["deletes"] = *del;
    return sync_request_from_json(j);
}

SyncRequest saved_pair(CommandContext& ctx, const std::string& pair_id) {
    Json record = vault::get_record(*ctx.state().active_profile, vault::sync_pairs, pair_id);
    Json pair;
    try {
        pair = Json::parse(record.at("pair").get<std::string>());
    } catch (const Json::exception&) {
        throw AppError::invalid_input("The saved sync pair cannot be read");
    }
    return sync_request_from_json(pair);
}

}  // namespace

void register_folder_sync_commands(Dispatcher& d) {
    // Compares two folders and works out the plan for the asked direction, kept for folder_sync_run.
    d.add("folder_compare", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("compareId");
              return services_of(ctx)->folder_sync->compare(id, request_of(a), ctx.events);
          });
    // Carries out the plan the comparison of that id showed, as a transfer of the given id.
    d.add("folder_sync_run", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("compareId");
              auto transfer = a.required<std::string>("transferId");
              return services_of(ctx)->folder_sync->run(id, transfer, ctx.events);
          });
    // A saved pair compared and synchronised in one action.
    d.add("folder_sync_pair_run", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto pair = a.required<std::string>("pairId");
              auto transfer = a.required<std::string>("transferId");
              auto services = services_of(ctx);
              return services->folder_sync->compare_and_run(saved_pair(ctx, pair), transfer, ctx.events);
          });
}

}  // namespace k5
