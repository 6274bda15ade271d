/*
 * Opens the log for a session on this computer: it looks up the effective log setting for
 * `settings_id`, then opens the log named after `name`, this host, the current user and the
 * current time. A system_error from opening becomes a PlainError naming the log's folder.
 */
#include "local/local_session_log.hpp"

#include <unistd.h>

#include <ctime>
#include <system_error>

#include "core/app_error.hpp"
#include "core/os_error.hpp"
#include "inventory/session_log_settings.hpp"
#include "local/user_account.hpp"
#include "remote/session_log/session_log.hpp"

namespace k5 {

namespace {
std::string host_name() {
    char name[256] = {};
    // At most 255 bytes go into the zeroed buffer, so the name stays terminated even if
    // gethostname truncates it; any failure falls back to "localhost".
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}
}  // namespace

std::shared_ptr<SessionLog> open_local_session_log(db::Pool& pool, const std::string& settings_id,
                                                   const std::string& name) {
    auto setting = effective_session_log_setting(pool, settings_id);
    try {
        return open_session_log(setting, {name, host_name(), current_user_account().name, std::time(nullptr)});
    } catch (const std::system_error& e) {
        throw PlainError("Failed to open the session log in " + setting->folder + ": " +
                         os_error_text(e.code().value()));
    }
}

}  // namespace k5
