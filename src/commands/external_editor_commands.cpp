/*
 * Registers the commands that open remote files in a local editor and keep them in step: opening,
 * syncing back, closing, listing, editor preferences, and clearing temporary copies. The commands
 * that act on remote files get their dependencies bundled by services(). Every command but the
 * editor check needs an unlocked profile.
 */
#include <chrono>
#include <cstdint>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "local/editor_detection.hpp"
#include "local/external_editor.hpp"
#include "local/external_files.hpp"

namespace k5 {

namespace {

// Every command here but the editor check reads or writes the profile's data.
ExternalFileServices services(CommandContext& ctx) {
    auto s = services_of(ctx);
    // Bundles the profile's SSH manager and external editor with the app's file watcher, the event
    // sink and the shared runtime.
    return {s->ssh_manager, s->external_editor, *ctx.state().file_watcher, ctx.events, Runtime::shared()};
}

Json array_of(const std::vector<ExternalEditorFile>& files) {
    Json out = Json::array();
    for (const auto& f : files) out.push_back(to_json(f));
    return out;
}

std::int64_t one_day_ago() {
    using namespace std::chrono;
    // Unix time in seconds minus 86400, one day: at 1,000,000 this gives 913,600.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() - 86400;
}

}  // namespace

void register_external_editor_commands(Dispatcher& d) {
    // Opening a file and syncing it back run on Lane::Peer.
    d.add("open_in_external_editor", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto remote_path = a.path("remotePath");
              auto workspace_id = a.required<std::string>("workspaceId");
              return Json(open_in_external_editor(services(ctx), session_id, remote_path, workspace_id));
          });
    d.add("sync_external_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              sync_external_file(services(ctx), a.required<std::string>("fileId"));
              return Json(nullptr);
          });
    d.add("close_external_file", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto file_id = a.required<std::string>("fileId");
              auto cleanup = a.required<bool>("cleanup");
              close_external_file(services(ctx), file_id, cleanup);
              return Json(nullptr);
          });
    d.add("get_external_file", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        auto file = services_of(ctx)->external_editor->get_external_file_record(a.required<std::string>("fileId"));
        // An unknown file id answers null.
        return file ? to_json(*file) : Json(nullptr);
    });
    d.add("list_external_files", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              return array_of(
                  services_of(ctx)->external_editor->list_by_workspace(a.required<std::string>("workspaceId")));
          });
    // The editor check is the only command here that does not need a profile.
    d.add("check_editor_installed", CommandMode::Task, StateAccess::None, [](const CommandArgs& a, CommandContext&) {
        return Json(detect_editor(a.required<std::string>("editorType")));
    });
    d.add("get_editor_preferences", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) {
              return to_json(services_of(ctx)->external_editor->load_editor_preferences());
          });
    d.add("save_editor_preferences", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto prefs = a.required<EditorPreferences>("preferences");
              services_of(ctx)->external_editor->save_editor_preferences(prefs);
              return Json(nullptr);
          });
    d.add("cleanup_old_temp_files", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) {
              return Json(
                  cleanup_old_temp_files(*ctx.state().file_watcher, *services_of(ctx)->external_editor, one_day_ago()));
          });
    d.add("cleanup_all_temp_files", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) {
              return Json(cleanup_all_temp_files(*ctx.state().file_watcher, *services_of(ctx)->external_editor));
          });
    d.add("get_unsaved_external_files", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs&, CommandContext& ctx) {
              return array_of(services_of(ctx)->external_editor->list_unsynced());
          });
}

}  // namespace k5
