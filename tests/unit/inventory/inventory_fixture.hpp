#pragma once
// An unlocked profile behind the real dispatcher, and small builders for the inventory's arguments.
#include <stdexcept>
#include <string>

#include "commands/app_state.hpp"
#include "profile/active_profile.hpp"
#include "support/command_harness.hpp"

namespace k5::test {

inline const std::string kPassword = "Orchard-Lamp-42";

// Creates a profile with a master password and authenticates; answers the profile's id.
inline std::string open_profile(CommandHarness& h, const std::string& name, const std::string& password = kPassword) {
    Json meta = h.ok("create_profile", {{"displayName", name}, {"password", password}, {"migrateLegacy", false}});
    if (h.ok("authenticate", {{"password", password}}) != Json(true)) throw std::runtime_error("authenticate failed");
    return meta["id"].get<std::string>();
}

// A complete "server" argument; `extra` adds or replaces keys.
inline Json server_input(const std::string& name, const Json& extra = Json::object()) {
    Json j = {{"name", name},      {"host", "10.0.0.7"},     {"port", 22},
              {"username", "ops"}, {"authType", "password"}, {"protocol", "ssh"}};
    for (const auto& [k, v] : extra.items()) j[k] = v;
    return j;
}

// A "server" argument for a serial line: the device is its host, and it has no port or user.
inline Json serial_server_input(const std::string& name, const Json& line) {
    return server_input(name, {{"protocol", "serial"}, {"host", ""}, {"port", 0}, {"username", ""}, {"serial", line}});
}

inline std::string create_server(CommandHarness& h, const std::string& name, const Json& extra = Json::object()) {
    return h.ok("create_server", {{"server", server_input(name, extra)}})["id"].get<std::string>();
}

inline std::string create_folder(CommandHarness& h, const std::string& name, const Json& parent = nullptr) {
    Json args = {{"name", name}};
    if (!parent.is_null()) args["parentId"] = parent;
    return h.ok("create_folder", args)["id"].get<std::string>();
}

// The active profile's pool, for reading rows the commands do not show.
inline db::Pool& active_pool(CommandHarness& h) { return *h.state->active_profile->get()->database->pool; }

}  // namespace k5::test
