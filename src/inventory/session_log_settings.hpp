#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_decode.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// How a server's terminal sessions are logged (see SessionLog). The settings of the empty server id are the
// default for every server without its own, and for hosts reached without saving them.
struct SessionLogSetting {
    bool enabled = false;
    std::string folder;  // absolute
    std::string name_template = "{server}_{date}_{time}.log";
    bool raw = false;
    bool timestamps = false;
    std::uint64_t max_bytes = 0;  // 0: never rotated
    std::uint32_t keep_files = 5;
};

Json to_json(const SessionLogSetting& s);

// Keys "enabled", "folder", "nameTemplate", "raw", "timestamps", "maxBytes", "keepFiles"; an enabled one
// needs an absolute folder and a template without "/" (DecodeError otherwise).
template <>
struct JsonDecode<SessionLogSetting> {
    static SessionLogSetting decode(const Json& v);
};

// The server's own settings, none when it has none.
std::optional<SessionLogSetting> load_session_log_setting(db::Pool& pool, const std::string& server_id);
// The server's own, else the default, else none.
std::optional<SessionLogSetting> effective_session_log_setting(db::Pool& pool, const std::string& server_id);
// None removes the server's own (the default applies again).
void save_session_log_setting(db::Pool& pool, const std::string& server_id,
                              const std::optional<SessionLogSetting>& setting);

}  // namespace k5
