#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "inventory/session_log_settings.hpp"
#include "local/editor_detection.hpp"
#include "local/editor_launch.hpp"
#include "local/local_session_log.hpp"
#include "local/local_shells.hpp"
#include "profile/editor_preferences.hpp"
#include "remote/console/console_sessions.hpp"
#include "remote/session_log/session_log.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "tools/link_opener.hpp"

namespace k5 {

namespace {

// Local shells are logged by the settings saved for "local", else by the default.
constexpr const char* kLocalLogId = "local";

// The log file of an SSH terminal, a console or a local shell of this run, by its session id.
std::string log_file_of(CommandContext& ctx, const std::string& session_id) {
    std::optional<std::string> path;
    auto services = services_of(ctx);
    if (auto log = services->ssh_manager->log_of(session_id))
        path = log->path().string();
    else if (services->consoles->contains(session_id))
        path = services->consoles->log_path(session_id);
    else
        path = ctx.state().local_shells->log_path(session_id);
    if (!path) throw PlainError("This session is not logged");
    return *path;
}

}  // namespace

void register_session_log_commands(Dispatcher& d) {
    // A local shell of a logged-in user, logged as the profile's settings say.
    d.add("local_shell_start_logged", CommandMode::Task, StateAccess::Unlocked,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto directory = a.optional_path("directory");
              auto log = open_local_session_log(*profile_of(ctx)->database->pool, kLocalLogId, kLocalLogId);
              return Json(ctx.state().local_shells->start(ctx.events, directory, std::move(log)));
          });
    d.add("local_shell_log_path", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto path = ctx.state().local_shells->log_path(a.required<std::string>("sessionId"));
        return path ? Json(*path) : Json(nullptr);
    });
    // Opens a terminal's current log in the external editor the preferences name; when that editor is not
    // installed here (the default one never chosen), in the desktop's default application for text.
    d.add("open_session_log", CommandMode::Task, StateAccess::Unlocked, [](const CommandArgs& a, CommandContext& ctx) {
        const std::string path = log_file_of(ctx, a.required<std::string>("sessionId"));
        const EditorPreferences prefs = load_editor_preferences(*profile_of(ctx)->database->pool);
        if (prefs.editor_type != "custom" && !detect_editor(prefs.editor_type))
            open_file_with_default_app(path);
        else
            launch_editor(prefs.editor_type, prefs.custom_command, path);
        return Json(path);
    });
}

}  // namespace k5
