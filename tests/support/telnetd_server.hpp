#pragma once
// A real telnet server on 127.0.0.1: inetutils' telnetd behind tests/support/telnetd_launcher.py, which asks
// for kUser and kPassword and then runs a shell with the prompt "switch> ". Stopped by its PID.
#include <cstdint>
#include <string>

#include "support/peer_programs.hpp"
#include "support/port_peer.hpp"
#include "support/sshd_server.hpp"

namespace k5::test {

class TelnetdServer {
public:
    static constexpr const char* kUser = "k5telnet";
    static constexpr const char* kPassword = "K5-telnet-pass-1";

    // Empty when the server can run here; otherwise why not.
    static std::string unavailable_reason() {
        if (auto why = missing_program("/usr/bin/python3", "python3-minimal"); !why.empty()) return why;
        return missing_program("/usr/sbin/telnetd", "inetutils-telnetd");
    }

    TelnetdServer() {
        std::string script = std::string(K5_SOURCE_DIR) + "/tests/support/telnetd_launcher.py";
        try {
            port_ = spawn_port_peer({"/usr/bin/python3", script, "--user", kUser, "--password", kPassword}, pid_);
        } catch (...) {
            stop_process(pid_);
            throw;
        }
    }
    ~TelnetdServer() { stop_process(pid_); }
    TelnetdServer(const TelnetdServer&) = delete;
    TelnetdServer& operator=(const TelnetdServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace k5::test
