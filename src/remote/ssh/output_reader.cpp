#include "remote/ssh/output_reader.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "remote/zmodem/zmodem_transfer.hpp"

namespace k5 {

namespace {

// One output event carries at most about this much of what has already arrived.
constexpr std::size_t kGatherBytes = 64 * 1024;
using Kind = SshChannelMessage::Kind;

bool is_data(const SshChannelMessage& m) { return m.kind == Kind::Data || m.kind == Kind::ExtendedData; }

// Size changes the page asked for, handed to the screen and the channel.
// The page sizes only the terminals it shows: the first size also starts the session's log.
void apply_resizes(SshChannel& channel, TerminalMirror& terminal, MailboxReceiver<TerminalSize>& resize_rx,
                   SessionLog* log) {
    while (auto size = resize_rx.try_recv()) {
        log_out("📐 [SSHManager] Processing resize request: " + std::to_string(size->cols) + "x" +
                std::to_string(size->rows));
        terminal.resize(static_cast<int>(size->cols), static_cast<int>(size->rows));
        if (log) log->shown(static_cast<int>(size->cols));
        try {
            channel.window_change(size->cols, size->rows);
            log_out("✅ [SSHManager] Channel resized successfully");
        } catch (const SshFailure& e) {
            log_out(std::string("❌ [SSHManager] Failed to resize channel: ") + e.what());
        }
    }
}

// The data of `first` with the data that has come meanwhile, for one event: a program printing line by line
// otherwise reaches the page as thousands of tiny events. A message of another kind is left in `read_ahead`.
std::vector<std::uint8_t> gather_data(SshChannel& channel, SshChannelMessage& first,
                                      std::optional<SshChannelMessage>& read_ahead) {
    std::vector<std::uint8_t> bytes = std::move(first.bytes);
    while (bytes.size() < kGatherBytes) {
        read_ahead = channel.try_next();
        if (!read_ahead || !is_data(*read_ahead)) break;
        bytes.insert(bytes.end(), read_ahead->bytes.begin(), read_ahead->bytes.end());
        read_ahead.reset();
    }
    log_out("📨 [SSHManager] Received " + std::to_string(bytes.size()) + " bytes of " +
            (first.kind == Kind::Data ? "data" : "extended data"));
    return bytes;
}

// The end of the session: a shell that exited (or was killed) ended it on purpose, and the page is told so
// ahead of the "disconnected" every end brings, so it can tell an exit from a lost connection.
class SessionEnding {
public:
    SessionEnding(EventSink& events, const std::string& session_id) : events_(events), session_id_(session_id) {}

    // True when `m` (not data) ends the session. The exit status may follow the end of the output; the
    // close comes after both.
    bool ends_with(const SshChannelMessage& m) {
        switch (m.kind) {
            case Kind::ExitStatus:
                log_out("🚪 [SSHManager] Channel exit status: " + std::to_string(m.exit_status));
                exit_ = Json{{"exit_status", m.exit_status}};
                return eof_;
            case Kind::ExitSignal:
                log_out("📬 [SSHManager] Channel exit signal for session: " + session_id_);
                exit_ = Json{{"exit_status", nullptr}};
                return eof_;
            case Kind::Eof:
                log_out("📭 [SSHManager] Channel EOF for session: " + session_id_);
                eof_ = true;
                return exit_.has_value();
            case Kind::Close:
                log_out("🔒 [SSHManager] Channel closed for session: " + session_id_);
                return true;
            default:
                return false;
        }
    }

    void disconnected() {
        if (exit_) events_.emit_held("ssh-exit-" + session_id_, *exit_);
        events_.emit_held("ssh-status-" + session_id_, Json("disconnected"));
    }

private:
    EventSink& events_;
    const std::string& session_id_;
    std::optional<Json> exit_;
    bool eof_ = false;
};

// Runs the transfer the output announced; answers a message it took that is not data.
std::optional<SshChannelMessage> zmodem_transfer(SshChannel& channel, const std::string& session_id, EventSink& events,
                                                 ZmodemControl& control, const std::atomic<bool>& keep_alive,
                                                 ZmodemDirection direction) {
    log_out("📦 [SSHManager] ZMODEM transfer starts in session: " + session_id);
    auto ahead = run_zmodem_transfer({channel, events, "ssh-zmodem-" + session_id, control, keep_alive}, direction);
    log_out("📦 [SSHManager] ZMODEM transfer ended in session: " + session_id);
    return ahead;
}

}  // namespace

void ssh_output_reader(std::unique_ptr<SshChannel> channel, const std::string& session_id, EventSink& events,
                       StreamFlow& output, TerminalMirror& terminal, const KeepAlive& keep_alive,
                       MailboxReceiver<TerminalSize>& resize_rx, SessionLog* log, ZmodemControl* zmodem) {
    log_out("📖 [SSHManager] Starting output reader for session: " + session_id);
    SessionEnding ending(events, session_id);
    std::optional<SshChannelMessage> read_ahead;  // taken while gathering data, handled next
    ZmodemStartScanner zmodem_starts;

    for (;;) {
        if (!keep_alive->load()) {
            log_out("🛑 [SSHManager] Keep-alive flag set to false, stopping reader");
            break;
        }
        apply_resizes(*channel, terminal, resize_rx, log);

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
            ending.disconnected();
            break;
        }
        if (is_data(*msg)) {
            auto bytes = gather_data(*channel, *msg, read_ahead);
            auto start = zmodem && !read_ahead ? zmodem_starts.scan(bytes) : std::nullopt;
            std::span<const std::uint8_t> shown(bytes.data(), start ? start->offset : bytes.size());
            if (log) log->write(shown);
            terminal.output(std::string_view(reinterpret_cast<const char*>(shown.data()), shown.size()));
            if (start)
                read_ahead = zmodem_transfer(*channel, session_id, events, *zmodem, *keep_alive, start->direction);
            continue;
        }
        if (ending.ends_with(*msg)) {
            ending.disconnected();
            break;
        }
    }
    log_out("🛑 [SSHManager] Output reader stopped for session: " + session_id);
}

}  // namespace k5
