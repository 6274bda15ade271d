// Shared by the SSH benchmarks: timing and a password login to the test sshd.
#pragma once

#include <chrono>
#include <cstdint>

#include "remote/ssh/ssh_manager.hpp"
#include "support/sshd_server.hpp"

namespace k5::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The test user's password login on 127.0.0.1:`port` (the sshd itself, or a relay in front of it).
inline SshLogin sshd_login(std::uint16_t port) {
    SshLogin login;
    login.host = "127.0.0.1";
    login.port = port;
    login.username = test::SshdServer::kUser;
    login.password = SecretText(test::SshdServer::kPassword);
    return login;
}

}  // namespace k5::bench
