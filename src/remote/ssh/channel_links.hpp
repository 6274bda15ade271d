#pragma once
// Channels the server opens towards this side (agent, X11), each relayed to a local socket of its own; used
// by the connection's owner thread only (ssh_actor.cpp).
#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/unique_fd.hpp"

namespace k5 {

// What the server sent first, looked at before any of it reaches the local socket: Wait for more, Open once
// it may pass (rewritten in place where need be), Refuse to end the link.
enum class Gate { Wait, Open, Refuse };
using FirstBytes = std::function<Gate(std::vector<std::uint8_t>& received)>;

// Everything here runs on the connection's owner thread, between polls. A side that sends faster than the
// other takes is held back: what the server sends stays in libssh (its window shut), what the local socket
// sends stays unread.
class ChannelLinks {
public:
    // `tag` starts the log lines ("[agent forwarding]"); at most `max_links` at once.
    ChannelLinks(ssh_session session, ssh_event event, std::string tag, std::size_t max_links);
    ~ChannelLinks();
    ChannelLinks(const ChannelLinks&) = delete;
    ChannelLinks& operator=(const ChannelLinks&) = delete;

    // True (and said in the log) when no more links are taken: the server's request is then refused.
    bool refuse_when_full() const;
    // The channel to hand libssh for the server's open request, relayed to `local` (a connected or connecting
    // socket); null when libssh has none. `gate` sees the server's first bytes, when given.
    ssh_channel accept(UniqueFd local, FirstBytes gate = {});
    std::size_t size() const { return links_.size(); }
    const std::string& tag() const { return tag_; }

    // Moves what waits on either side, and ends the links whose peer has ended.
    void pump();
    // Ends every link; the session must still be alive.
    void close();

private:
    struct Link;
    static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user);
    static void on_eof(ssh_session, ssh_channel, void* user);
    static void on_close(ssh_session, ssh_channel, void* user);
    static int on_ready(socket_t, int, void*) { return 0; }  // pump() does the work after the poll

    // False once the link is over.
    bool relay(Link& link);
    void take_held(Link& link);
    bool to_local(Link& link);
    void to_server(Link& link);
    void watch(Link& link, short events);
    void drop(Link& link);

    ssh_session session_;
    ssh_event event_;
    std::string tag_;
    std::size_t max_links_;
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace k5
