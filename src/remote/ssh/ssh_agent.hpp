#pragma once
#include <cstddef>
#include <string>

namespace k5 {

// How many keys the user's SSH agent (at $SSH_AUTH_SOCK) holds. Throws SshFailure naming the reason when
// no agent is set or it cannot be reached or answers nonsense.
std::size_t ssh_agent_key_count();

}  // namespace k5
