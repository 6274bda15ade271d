#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "core/unique_fd.hpp"
#include "remote/ssh/tcp_connect.hpp"

namespace k5 {

// The connected socket to a telnet server. Throws PlainError with a sentence a user can act on: the name that
// cannot be found, the refusal (nothing listening), the silence (no answer within `limit`), the missing route.
UniqueFd connect_telnet(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit,
                        const HostResolver& resolver = resolve_host);

// The sentence for a connect to host:port that failed with `err`.
std::string telnet_connect_failure(const std::string& host, std::uint16_t port, int err,
                                   std::chrono::milliseconds limit);

}  // namespace k5
