#pragma once
// The user's SSH agent lent to a server; used by the connection's owner thread only (ssh_actor.cpp).
#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"

namespace k5 {

// Once a session has asked for agent forwarding, the server opens an "auth-agent@openssh.com" channel for
// each program there that talks to the agent; each such channel is relayed to a connection of its own to
// the local agent's socket. Everything here runs on the connection's owner thread, between polls.
class AgentForwarding {
public:
    // Takes the server's agent channels from now on (the session's callbacks are ours from here).
    AgentForwarding(ssh_session session, ssh_event event, std::string agent_socket);
    ~AgentForwarding();
    AgentForwarding(const AgentForwarding&) = delete;
    AgentForwarding& operator=(const AgentForwarding&) = delete;

    // Moves what waits on either side, and ends the links whose peer has ended.
    void pump();
    // Ends every link; the session must still be alive.
    void close();

private:
    struct Link;
    static ssh_channel on_open(ssh_session session, void* user);
    static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user);
    static void on_eof(ssh_session, ssh_channel, void* user);
    static void on_close(ssh_session, ssh_channel, void* user);
    static int on_ready(socket_t, int, void*) { return 0; }  // pump() does the work after the poll

    ssh_channel open_link();
    // False once the link is over.
    bool relay(Link& link);
    void watch(Link& link, short events);
    void drop(Link& link);

    ssh_session session_;
    ssh_event event_;
    std::string agent_socket_;
    ssh_callbacks_struct callbacks_{};
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace k5
