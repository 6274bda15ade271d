#include <unistd.h>

#include <ctime>
#include <system_error>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "core/app_error.hpp"
#include "core/os_error.hpp"
#include "inventory/session_log_settings.hpp"
#include "local/editor_detection.hpp"
#include "local/editor_launch.hpp"
#include "local/local_shells.hpp"
#include "local/user_account.hpp"
#include "profile/editor_preferences.hpp"
#include "remote/session_log/session_log.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "tools/link_opener.hpp"

namespace k5 {

namespace {

// Local shells are logged by the settings saved for "local", else by the default.
constexpr const char* kLocalLogId = "local";

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

std::shared_ptr<SessionLog> local_shell_log(db::Pool& pool) {
    auto setting = effective_session_log_setting(pool, kLocalLogId);
    try {
        return open_session_log(setting, {kLocalLogId, host_name(), current_user_account().name, std::time(nullptr)});
    } catch (const std::system_error& e) {
        throw PlainError("Failed to open the session log in " + setting->folder + ": " +
                         os_error_text(e.code().value()));
    }
}

// The log file of an SSH terminal or a local shell of this run, by its session id.
std::string log_file_of(CommandContext& ctx, const std::string& session_id) {
    std::optional<std::string> path;
    if (auto log = services_of(ctx)->ssh_manager->log_of(session_id))
        path = log->path().string();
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
              auto log = local_shell_log(*profile_of(ctx)->database->pool);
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
