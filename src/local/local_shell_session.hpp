#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/unique_fd.hpp"

namespace k5 {

class EventSink;
class SessionLog;
class StreamFlow;

// One shell on a pseudo-terminal. A thread of its own moves the bytes both ways: it writes the queued input
// as the terminal takes it, hands every read to the session's TerminalMirror, which parses it and, while the
// page shows the terminal, emits it as "local-shell-output-<id>" on a flow-controlled stream (the thread stops
// reading while a shown terminal has too much output unacknowledged, so the shell waits), and reaps the shell when
// the terminal closes or a stop is asked for. Nothing the page calls ever waits on the terminal. The thread
// belongs to the session: its destruction stops the shell and joins the thread, so the EventSink given to
// start() must outlive the session. The thread holds no reference to the session, and the write callbacks it
// runs must not hold one either, so the session never goes on its own thread.
class LocalShellSession {
public:
    // Called once per write, on the session's thread (or at once when the write is refused): nullopt when the
    // last byte went to the terminal, else the error text.
    using WriteDone = std::function<void(std::optional<std::string> error)>;

    // Opens a 30x120 terminal, starts the user's shell on it and the session's thread. Nothing is left
    // running when it throws; the PlainError names the failing step.
    // `directory`: the folder to start in when it is one, else the home folder. With a `log`, every read
    // goes to it first, whether the page shows the terminal or not.
    static std::shared_ptr<LocalShellSession> start(EventSink& events, const std::string& id,
                                                    const std::optional<std::string>& directory = std::nullopt,
                                                    std::shared_ptr<SessionLog> log = nullptr);
    // The shell's current folder, read from /proc. Throws PlainError.
    std::string directory() const;

    // Ends the shell if nobody has yet and waits for the session's thread: at most the grace period of a stop.
    ~LocalShellSession();
    LocalShellSession(const LocalShellSession&) = delete;
    LocalShellSession& operator=(const LocalShellSession&) = delete;

    // Queues `data` behind everything queued before; never waits. Refused when the terminal has closed,
    // the session is stopping, or more than kMaxQueued bytes already wait for a shell that does not read.
    void write(std::string data, WriteDone done);
    void resize(std::uint16_t cols, std::uint16_t rows);
    // Whether the page shows the terminal: a hidden one's output is kept in the core only, and showing it
    // again sends its replay first.
    void set_visible(bool visible);
    // Ends the shell whatever it is doing: it gets a line feed and end of file, then the session's thread
    // closes its end of the terminal, hangs up the shell's process group, kills it if it is still there
    // after a grace period, and reaps it. Queued writes fail at once. Returns without waiting.
    void stop();

    pid_t pid() const { return pid_; }
    // The session's log file, none when it is not logged.
    std::optional<std::string> log_path() const;
    // True once the session's thread has returned: destroying the session then waits for nothing.
    bool finished() const;

    static constexpr std::size_t kMaxQueued = 16u << 20;

    struct Io;  // shared with the session's thread
    LocalShellSession(std::shared_ptr<Io> io, UniqueFd master, pid_t pid);

private:
    std::shared_ptr<Io> io_;
    UniqueFd master_;  // for size changes and the end of file at a stop
    pid_t pid_;
    std::jthread thread_;
};

}  // namespace k5
