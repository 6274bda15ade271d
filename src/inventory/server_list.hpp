#pragma once
#include <optional>
#include <string>
#include <vector>

#include "inventory/server.hpp"
#include "inventory/server_manager.hpp"

namespace k5 {

// The plain server list: name, host, port, user name and kind of authentication of chosen servers, no
// credential, folder, id or protocol. Indented JSON, keys in byte order.
std::string server_list_document(const std::vector<Server>& servers);

// Checks every element of a list text before anything is created; each becomes an SSH server with passive
// mode on and no credentials, in `target_folder_id` (the root when none). Throws PlainError with the
// list's failure texts ("Invalid JSON format: ...", "Invalid server: missing 'port'", ...).
std::vector<ServerInput> parse_server_list(const std::string& json_data,
                                           const std::optional<std::string>& target_folder_id);

// Creates the servers in one transaction: all of them or, on the first failure, none.
std::vector<Server> create_servers(const ServerManager& manager, const std::vector<ServerInput>& inputs);

}  // namespace k5
