#pragma once
// Helpers shared by the SSH tests: a saved server on the test sshd, a session's events read back out of a
// recording sink.
#include <chrono>
#include <string>
#include <thread>

#include "core/json_decode.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "support/command_harness.hpp"
#include "support/sshd_server.hpp"

namespace k5::test {

// Shell input starting a program that prints "ready-2", then "now=<rows> <cols>" whenever it finds the
// terminal's size changed, and nothing else: no other output can carry a resize along. (It looks every
// 50 ms rather than trapping SIGWINCH, since bash drops a signal that comes while its trap still runs.)
inline const char* const kSizeReporter =
    R"x(bash -c 'last=$(stty size); echo ready-$((1+1)); )x"
    R"x(while :; do now=$(stty size); [ "$now" != "$last" ] && echo "now=$now" && last=$now; sleep 0.05; done')x"
    "\n";

// A server to save with "create_server": the test sshd, with password authentication.
inline Json sshd_server_input(const SshdServer& sshd, const std::string& name = "loopback") {
    return {{"name", name},
            {"host", "127.0.0.1"},
            {"port", sshd.port()},
            {"username", SshdServer::kUser},
            {"authType", "password"},
            {"protocol", "ssh"},
            {"password", SshdServer::kPassword}};
}

// A password login to the test sshd.
inline SshLogin sshd_password_login(const SshdServer& sshd) {
    SshLogin login;
    login.server_id = "server-1";
    login.host = "127.0.0.1";
    login.port = sshd.port();
    login.username = SshdServer::kUser;
    login.password = SecretText(SshdServer::kPassword);
    return login;
}

// Everything the session's "ssh-output-{id}" events carried so far, as text.
inline std::string session_output(RecordingSink& sink, const std::string& id) {
    std::string out;
    for (const auto& [name, payload] : sink.events())
        if (name == "ssh-output-" + id)
            for (std::uint8_t b : decode_json<std::vector<std::uint8_t>>(payload)) out.push_back(static_cast<char>(b));
    return out;
}

inline int status_events(RecordingSink& sink, const std::string& id) {
    int n = 0;
    for (const auto& [name, payload] : sink.events())
        if (name == "ssh-status-" + id) {
            EXPECT_EQ(payload, Json("disconnected"));
            ++n;
        }
    return n;
}

// Waits until `done()` holds; false if it still does not after a generous guard against hangs.
template <class Pred>
bool eventually(Pred done, std::chrono::seconds guard = std::chrono::seconds(30)) {
    auto until = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool output_contains(RecordingSink& sink, const std::string& id, const std::string& text) {
    return eventually([&] { return session_output(sink, id).find(text) != std::string::npos; });
}

}  // namespace k5::test
