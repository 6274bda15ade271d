#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/unique_fd.hpp"
#include "remote/console/console_codec.hpp"

namespace k5 {

class EventSink;
class SessionLog;

// One console (a telnet connection or a serial line) shown in a terminal. A thread of its own moves the bytes
// both ways: it writes queued input as the line takes it, hands what the codec makes of every read to the
// session's TerminalMirror (which emits it as "console-output-<id>" on a flow-controlled stream while the page
// shows the terminal), and answers the codec's replies at once. When the line ends by itself it emits one
// "console-ended-<id>" {"reason": sentence}; a stop ends it without an event. Nothing the page calls waits on the
// line. The EventSink given to start() must outlive the session; destroying it stops and joins the thread.
class ConsoleSession {
public:
    // Takes the connected line (made non-blocking here). With a `log`, what the terminal is shown goes to it
    // first, whether the page shows the terminal or not. Throws PlainError when the thread cannot start.
    static std::shared_ptr<ConsoleSession> start(EventSink& events, const std::string& id, UniqueFd line,
                                                 std::unique_ptr<ConsoleCodec> codec,
                                                 std::shared_ptr<SessionLog> log = nullptr);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Queues what the user typed; never waits. PlainError once the line has ended, or when more than
    // kMaxQueued bytes already wait for a line that does not take them.
    void input(std::string_view text);
    void resize(std::uint16_t cols, std::uint16_t rows);
    // See TerminalMirror::set_visible: a hidden terminal's output is kept in the core only.
    void set_visible(bool visible);
    // A break condition on a serial line; PlainError for a line that has none (a network connection).
    void send_break();
    // Ends the session without waiting; the thread closes the line.
    void stop();
    bool finished() const;
    std::optional<std::string> log_path() const;

    static constexpr std::size_t kMaxQueued = 4u << 20;
    // The terminal's size until the page tells it.
    static constexpr std::uint16_t kCols = 120, kRows = 30;

    struct Io;  // shared with the session's thread
    explicit ConsoleSession(std::shared_ptr<Io> io);

private:
    std::shared_ptr<Io> io_;
    std::jthread thread_;
};

}  // namespace k5
