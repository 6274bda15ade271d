#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/event_sink.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/zmodem/zmodem_control.hpp"
#include "remote/zmodem/zmodem_start.hpp"

namespace k5 {

// What a ZMODEM transfer needs of the terminal it runs in.
struct ZmodemTerminal {
    SshChannel& channel;
    EventSink& events;
    std::string event;  // "ssh-zmodem-{session id}"
    ZmodemControl& control;
    const std::atomic<bool>& keep_alive;
};

// Runs a transfer the terminal's output announced, on the terminal's output task (so nothing reaches the
// terminal meanwhile). The other side is a local `rz` (a remote
// `sz`: it receives into a private temporary folder, and the page is asked where to save) or `sz` (a remote
// `rz`: the page is asked for the file). The handshake frames that came before the child starts are dropped:
// the child begins the handshake afresh (a stale ZRINIT would have `sz` offer its file twice, and the second
// offer be skipped). The channel's bytes go to the child and the child's output to the
// channel until it ends. A cancel (or a declined question) stops the child, sends the ZMODEM cancel sequence
// and drops the other side's bytes still on their way, so the shell's prompt comes back clean.
// Events on `event`: {"state": "started"|"save"|"choose"|"progress"|"done"|"cancelled"|"failed", ...}.
// Answers a message that is not data (the channel's end) taken from the channel meanwhile.
std::optional<SshChannelMessage> run_zmodem_transfer(const ZmodemTerminal& terminal, ZmodemDirection direction);

}  // namespace k5
