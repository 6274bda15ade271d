#pragma once
#include <memory>
#include <string>

#include "core/event_sink.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/zmodem/zmodem_control.hpp"
#include "terminal/terminal_mirror.hpp"

namespace k5 {

// The output task of a terminal session: hands every chunk the shell writes to `terminal`, which parses it
// and, while the page shows the terminal, emits it as "ssh-output-{id}" on `output` (the session's
// flow-controlled stream), and emits one "ssh-status-{id}" "disconnected" when the channel
// ends, after one "ssh-exit-{id}" {"exit_status": n, or null for a signal} when the shell's end was reported, and
// applies size changes (to the channel and to `terminal`) as soon as they are queued (it waits on the channel, the
// resize queue and the stream's room together). While the page shows the terminal and has too much output
// unacknowledged it takes nothing from the channel, so the channel's window closes and the server waits; a hidden
// terminal's output is only parsed, as fast as it comes. Returns when the channel has ended or the keep-alive flag is
// found false.
// With a `log`, every chunk goes to it first, whether the page shows the terminal or not.
// With a `zmodem` control, a ZMODEM start in the output (a remote `sz` or `rz`) runs the transfer here (see
// run_zmodem_transfer): neither the terminal nor the log sees its bytes.
void ssh_output_reader(std::unique_ptr<SshChannel> channel, const std::string& session_id, EventSink& events,
                       StreamFlow& output, TerminalMirror& terminal, const KeepAlive& keep_alive,
                       MailboxReceiver<TerminalSize>& resize_rx, SessionLog* log = nullptr,
                       ZmodemControl* zmodem = nullptr);

}  // namespace k5
