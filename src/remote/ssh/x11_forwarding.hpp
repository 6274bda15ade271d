#pragma once
// The local X display lent to a server's X11 clients; used by the connection's owner thread only.
#include <libssh/libssh.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "remote/ssh/channel_links.hpp"
#include "remote/ssh/x11_display.hpp"

namespace k5 {

// Looks at an X11 client's first message (its connection setup) once it has all come: it must present the
// fake cookie, which is then replaced by the real one; anything else is refused.
Gate swap_x11_cookie(std::vector<std::uint8_t>& received, const X11Cookie& cookie);

// Once a session has asked for X11 forwarding, the server opens an "x11" channel for each X client there;
// each is relayed to a connection of its own to the local display, its cookie swapped on the way.
class X11Forwarding {
public:
    X11Forwarding(ssh_session session, ssh_event event, X11Access access);

    // The channel for the server's open request; null (refused) when the display cannot be reached.
    ssh_channel open();
    void pump();
    void close() { links_.close(); }

private:
    using Clock = std::chrono::steady_clock;
    // An untrusted cookie nobody has used for its life has been revoked by the X server: a new one is made.
    void renew_cookie();

    X11Access access_;
    ChannelLinks links_;
    Clock::time_point idle_since_ = Clock::now();
};

}  // namespace k5
