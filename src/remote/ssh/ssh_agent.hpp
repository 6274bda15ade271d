#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "core/unique_fd.hpp"

namespace k5 {

// How many keys the user's SSH agent (at $SSH_AUTH_SOCK) holds. Throws SshFailure naming the reason when
// no agent is set or it cannot be reached or answers nonsense.
std::size_t ssh_agent_key_count();

// The user's SSH agent socket ($SSH_AUTH_SOCK); none when it is not set or empty.
std::optional<std::string> ssh_agent_socket();
// A connection to the agent listening at `path`. Throws SshFailure naming the reason.
UniqueFd connect_ssh_agent(const std::string& path);

}  // namespace k5
