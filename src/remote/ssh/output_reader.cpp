#include "remote/ssh/output_reader.hpp"

#include "remote/ssh/log_line.hpp"

namespace k5 {

namespace {
Json bytes_json(const std::vector<std::uint8_t>& bytes) {
    Json out = Json::array();
    auto& arr = out.get_ref<Json::array_t&>();
    arr.reserve(bytes.size());
    for (std::uint8_t b : bytes) arr.emplace_back(b);
    return out;
}
}  // namespace

void ssh_output_reader(std::unique_ptr<SshChannel> channel, const std::string& session_id, EventSink& events,
                       const KeepAlive& keep_alive, MailboxReceiver<TerminalSize>& resize_rx) {
    log_line("📖 [SSHManager] Starting output reader for session: " + session_id);
    const std::string output_event = "ssh-output-" + session_id;
    const std::string status_event = "ssh-status-" + session_id;
    auto disconnected = [&] { events.emit(status_event, Json("disconnected")); };

    for (;;) {
        if (!keep_alive->load()) {
            log_line("🛑 [SSHManager] Keep-alive flag set to false, stopping reader");
            break;
        }
        while (auto size = resize_rx.try_recv()) {
            log_line("📐 [SSHManager] Processing resize request: " + std::to_string(size->cols) + "x" +
                     std::to_string(size->rows));
            try {
                channel->window_change(size->cols, size->rows);
                log_line("✅ [SSHManager] Channel resized successfully");
            } catch (const SshFailure& e) {
                log_line(std::string("❌ [SSHManager] Failed to resize channel: ") + e.what());
            }
        }

        // Wait for the channel's next message, or for a size change, whichever comes first.
        std::optional<SshChannelMessage> msg;
        for (;;) {
            auto seen = channel->signal()->seq();
            msg = channel->try_next();
            if (msg || channel->ended() || !resize_rx.empty()) break;
            channel->signal()->wait_past(seen);
        }
        if (!msg) {
            if (!channel->ended()) continue;  // a resize is waiting
            log_line("❌ [SSHManager] Channel wait returned None for session: " + session_id);
            disconnected();
            break;
        }

        using Kind = SshChannelMessage::Kind;
        switch (msg->kind) {
            case Kind::Data:
            case Kind::ExtendedData:
                log_line("📨 [SSHManager] Received " + std::to_string(msg->bytes.size()) + " bytes of " +
                         (msg->kind == Kind::Data ? "data" : "extended data"));
                events.emit(output_event, bytes_json(msg->bytes));
                continue;
            case Kind::ExitStatus:
                log_line("🚪 [SSHManager] Channel exit status: " + std::to_string(msg->exit_status));
                continue;
            case Kind::Eof:
                log_line("📭 [SSHManager] Channel EOF for session: " + session_id);
                disconnected();
                break;
            case Kind::Close:
                log_line("🔒 [SSHManager] Channel closed for session: " + session_id);
                disconnected();
                break;
            case Kind::ExitSignal:
                log_line("📬 [SSHManager] Received other channel message");
                continue;
        }
        break;
    }
    log_line("🛑 [SSHManager] Output reader stopped for session: " + session_id);
}

}  // namespace k5
