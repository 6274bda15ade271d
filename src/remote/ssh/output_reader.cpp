#include "remote/ssh/output_reader.hpp"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/log.hpp"

namespace k5 {

namespace {
// One output event carries at most about this much of what has already arrived.
constexpr std::size_t kGatherBytes = 64 * 1024;
}  // namespace

void ssh_output_reader(std::unique_ptr<SshChannel> channel, const std::string& session_id, EventSink& events,
                       StreamFlow& output, TerminalMirror& terminal, const KeepAlive& keep_alive,
                       MailboxReceiver<TerminalSize>& resize_rx, SessionLog* log) {
    log_out("📖 [SSHManager] Starting output reader for session: " + session_id);
    const std::string status_event = "ssh-status-" + session_id;
    // A shell that exited (or was killed) ended the session on purpose: the page is told so, ahead of the
    // "disconnected" every end brings, so it can tell an exit from a lost connection.
    std::optional<Json> exit;
    bool eof = false;
    std::optional<SshChannelMessage> read_ahead;  // taken while gathering data, handled next
    auto disconnected = [&] {
        if (exit) events.emit_held("ssh-exit-" + session_id, *exit);
        events.emit_held(status_event, Json("disconnected"));
    };

    for (;;) {
        if (!keep_alive->load()) {
            log_out("🛑 [SSHManager] Keep-alive flag set to false, stopping reader");
            break;
        }
        while (auto size = resize_rx.try_recv()) {
            log_out("📐 [SSHManager] Processing resize request: " + std::to_string(size->cols) + "x" +
                    std::to_string(size->rows));
            terminal.resize(static_cast<int>(size->cols), static_cast<int>(size->rows));
            try {
                channel->window_change(size->cols, size->rows);
                log_out("✅ [SSHManager] Channel resized successfully");
            } catch (const SshFailure& e) {
                log_out(std::string("❌ [SSHManager] Failed to resize channel: ") + e.what());
            }
        }

        // Wait for the channel's next message (once the page has room for it), for a size change, or for
        // the session to be ended, whichever comes first.
        std::optional<SshChannelMessage> msg = std::exchange(read_ahead, std::nullopt);
        bool ended = false;
        while (!msg) {
            auto seen = channel->signal()->seq();
            if (!keep_alive->load() || !resize_rx.empty()) break;
            if (output.has_room() || !terminal.visible()) {
                msg = channel->try_next();
                ended = !msg && channel->ended();
                if (msg || ended) break;
            }
            channel->signal()->wait_past(seen);
        }
        if (!msg) {
            if (!ended) continue;  // a resize is waiting, or the session was ended
            log_out("❌ [SSHManager] Channel wait returned None for session: " + session_id);
            disconnected();
            break;
        }

        using Kind = SshChannelMessage::Kind;
        switch (msg->kind) {
            case Kind::Data:
            case Kind::ExtendedData: {
                // The data that has come meanwhile goes in the same event: a program printing line by
                // line otherwise reaches the page as thousands of tiny events.
                std::vector<std::uint8_t> bytes = std::move(msg->bytes);
                while (bytes.size() < kGatherBytes) {
                    read_ahead = channel->try_next();
                    if (!read_ahead || (read_ahead->kind != Kind::Data && read_ahead->kind != Kind::ExtendedData))
                        break;
                    bytes.insert(bytes.end(), read_ahead->bytes.begin(), read_ahead->bytes.end());
                    read_ahead.reset();
                }
                std::size_t size = bytes.size();
                log_out("📨 [SSHManager] Received " + std::to_string(size) + " bytes of " +
                        (msg->kind == Kind::Data ? "data" : "extended data"));
                if (log) log->write(bytes);
                terminal.output(std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
            }
                continue;
            case Kind::ExitStatus:
                log_out("🚪 [SSHManager] Channel exit status: " + std::to_string(msg->exit_status));
                exit = Json{{"exit_status", msg->exit_status}};
                if (eof) {
                    disconnected();
                    break;
                }
                continue;
            case Kind::Eof:
                log_out("📭 [SSHManager] Channel EOF for session: " + session_id);
                // The exit status may follow the end of the output; the close comes after both.
                if (!exit) {
                    eof = true;
                    continue;
                }
                disconnected();
                break;
            case Kind::Close:
                log_out("🔒 [SSHManager] Channel closed for session: " + session_id);
                disconnected();
                break;
            case Kind::ExitSignal:
                log_out("📬 [SSHManager] Channel exit signal for session: " + session_id);
                exit = Json{{"exit_status", nullptr}};
                if (eof) {
                    disconnected();
                    break;
                }
                continue;
        }
        break;
    }
    log_out("🛑 [SSHManager] Output reader stopped for session: " + session_id);
}

}  // namespace k5
