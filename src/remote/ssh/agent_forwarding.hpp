#pragma once
// The user's SSH agent lent to a server; used by the connection's owner thread only (ssh_actor.cpp).
#include <libssh/libssh.h>

#include <string>

#include "remote/ssh/channel_links.hpp"

namespace k5 {

// Once a session has asked for agent forwarding, the server opens an "auth-agent@openssh.com" channel for
// each program there that talks to the agent; each such channel is relayed to a connection of its own to
// the local agent's socket.
class AgentForwarding {
public:
    AgentForwarding(ssh_session session, ssh_event event, std::string agent_socket);

    // The channel for the server's open request; null (refused) when the agent cannot be reached.
    ssh_channel open();
    void pump() { links_.pump(); }
    void close() { links_.close(); }

private:
    std::string agent_socket_;
    ChannelLinks links_;
};

}  // namespace k5
