#pragma once
#include <optional>
#include <string>
#include <vector>

#include "inventory/server.hpp"
#include "profile/db/database.hpp"

namespace k5 {

// One login method for several servers at once, as after an import that brought none.
struct LoginMethodChange {
    AuthType auth_type = AuthType::Password;
    std::optional<std::string> key_path;  // the key file's, for AuthType::KeyFile
};

// Sets the method on every server of `server_ids` in one transaction: an unknown id or a server that cannot
// take the method changes none of them. Stored credentials stay, so switching back needs no new typing; a
// remembered key passphrase goes with the key file it belonged to. Answers the servers as they now are.
std::vector<Server> set_servers_login(db::Pool& pool, const std::vector<std::string>& server_ids,
                                      const LoginMethodChange& change);

}  // namespace k5
