#pragma once
#include <memory>
#include <string>

#include "profile/db/database.hpp"

namespace k5 {

class SessionLog;

// The log of a session on this computer (a local shell, a serial line) as the settings saved under
// `settings_id` say, else the default; named after `name`, this host and the user. None when no log is asked
// for. Throws PlainError when the log's folder cannot be written.
std::shared_ptr<SessionLog> open_local_session_log(db::Pool& pool, const std::string& settings_id,
                                                   const std::string& name);

}  // namespace k5
