/*
 * Registers the commands that set up, list, open, delete and leave profiles, that check and remove
 * the legacy database, and that read or save the open profile's preferences. The commands that
 * change which profile exists or is open hand the profile services a ProfileHome, built by home_of
 * from the app state. Only the two preference commands are declared StateAccess::Unlocked, because
 * they reach the profile's database through profile_of. Commands with no result answer a null
 * Json.
 */
#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "profile/legacy_database.hpp"
#include "profile/profile_lifecycle.hpp"
#include "profile/profile_preferences.hpp"

namespace k5 {

namespace {
// Binds the registry, the active profile and the data directory together; both pointers are
// dereferenced, so they must be set before any of these commands runs.
ProfileHome home_of(AppState& s) { return {*s.profile_registry, *s.active_profile, s.app_data_dir}; }
}  // namespace

void register_profile_commands(Dispatcher& d) {
    d.add("check_setup_needed", CommandMode::Task,
          [](const CommandArgs&, CommandContext& ctx) { return Json(ctx.state().profile_registry->list().empty()); });
    d.add("get_profiles", CommandMode::Task, [](const CommandArgs&, CommandContext& ctx) {
        Json out = Json::array();
        // One JSON object per profile, in the order the registry lists them.
        for (const auto& p : ctx.state().profile_registry->list()) out.push_back(to_json(p));
        return out;
    });
    d.add("authenticate", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        // Read as SecretText and passed on only as a view, which stays valid while password is in
        // scope.
        const auto password = a.required<SecretText>("password");
        return Json(authenticate(*ctx.state().active_profile, password.view()));
    });
    d.add("create_profile", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto display_name = a.required<std::string>("displayName");
        // Optional, so a profile can be created without a password; view_of forwards the absent
        // case as it is.
        const auto password = a.optional<SecretText>("password");
        auto migrate_legacy = a.required<bool>("migrateLegacy");
        return to_json(create_profile(home_of(ctx.state()), display_name, view_of(password), migrate_legacy));
    });
    d.add("load_profile", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        load_profile(home_of(ctx.state()), a.required<std::string>("id"));
        return Json(nullptr);
    });
    d.add("delete_profile", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        delete_profile(home_of(ctx.state()), a.required<std::string>("id"));
        return Json(nullptr);
    });
    d.add("logout", CommandMode::Task, [](const CommandArgs&, CommandContext& ctx) {
        // Only the active profile is cleared; the registry and the profiles on disk stay as they
        // were.
        ctx.state().active_profile->clear();
        return Json(nullptr);
    });
    // The data directory set-up resolved is the one the desktop shell names.
    d.add("reset_database", CommandMode::Task, [](const CommandArgs&, CommandContext& ctx) {
        delete_legacy_database(ctx.state().app_data_dir);
        return Json(nullptr);
    });
    d.add("check_legacy_db_exists", CommandMode::Task, [](const CommandArgs&, CommandContext& ctx) {
        return Json(legacy_database_exists(ctx.state().app_data_dir));
    });
    d.add("get_profile_preferences", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) {
              // Must stay StateAccess::Unlocked: profile_of throws std::logic_error for any other
              // access, and the profile it returns is held until the load ends.
              return load_profile_preferences(*profile_of(ctx)->database->pool);
          });
    d.add("save_profile_preferences", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              save_profile_preferences(*profile_of(ctx)->database->pool, a.required<Json>("values"));
              return Json(nullptr);
          });
}

}  // namespace k5
