#include "remote/console/console_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/app_error.hpp"
#include "core/event_sink.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/stream_flow.hpp"
#include "remote/session_log/session_log.hpp"
#include "terminal/terminal_mirror.hpp"

namespace k5 {

namespace {
constexpr std::size_t kReadSize = 64 * 1024;

void notify(int fd) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }
}  // namespace

struct ConsoleSession::Io {
    Io(UniqueFd wake_fd, UniqueFd line_fd) : wake(std::move(wake_fd)), line(std::move(line_fd)) {}
    std::mutex mu;
    std::string typed;  // as the user typed it, encoded by the session's thread
    std::size_t queued = 0;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> size;
    bool stopping = false;
    bool ended = false;
    UniqueFd wake;  // an eventfd: input queued, a size, room on the page, or a stop
    UniqueFd line;
    bool socket = false;
    std::unique_ptr<ConsoleCodec> codec;  // the session's thread only
    std::shared_ptr<StreamFlow> output;
    std::unique_ptr<TerminalMirror> terminal;
    std::shared_ptr<SessionLog> log;
    std::atomic<bool> finished{false};
};

namespace {

using Io = ConsoleSession::Io;

// What waits to be encoded, and the size to tell, taken under the lock and encoded outside it. Typed text stays
// queued (where input() bounds it) while the line has not taken what was encoded before.
void encode_pending(Io& io, std::string& out) {
    std::string typed;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> size;
    {
        std::lock_guard lock(io.mu);
        if (out.size() < ConsoleSession::kMaxQueued) {
            typed.swap(io.typed);
            io.queued = 0;
        }
        size = std::exchange(io.size, std::nullopt);
    }
    if (size) {
        io.terminal->resize(size->first, size->second);
        out += io.codec->resized(size->first, size->second);
    }
    if (!typed.empty()) out += io.codec->typed(typed);
}

// Writes as much of `out` as the line takes now; the errno of a failed write, else 0. A socket whose peer has
// gone fails with EPIPE rather than raising SIGPIPE, which would end the whole program.
int write_some(int fd, bool socket, std::string& out) {
    while (!out.empty()) {
        ssize_t n = socket ? ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) : ::write(fd, out.data(), out.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN ? 0 : errno;
        }
        out.erase(0, static_cast<std::size_t>(n));
    }
    return 0;
}

// One read: its bytes through the codec to the log and the terminal, its replies to `out`. The errno of a
// failed read, -1 at the end of the line, else 0.
int read_some(Io& io, std::vector<char>& buf, std::string& out) {
    ssize_t n = ::read(io.line.get(), buf.data(), buf.size());
    if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : errno;
    if (n == 0) return -1;
    std::string shown;
    io.codec->received(std::span(reinterpret_cast<const std::uint8_t*>(buf.data()), std::size_t(n)), shown, out);
    if (shown.empty()) return 0;
    if (io.log) io.log->write(as_bytes(shown));
    io.terminal->output(shown);
    return 0;
}

// The session's thread: until the line ends or a stop is asked for. Only an end of the line is told.
void run_console(std::shared_ptr<Io> io, std::string id, EventSink& events) {
    std::vector<char> buf(kReadSize);
    std::string out;
    int err = 0;
    for (;;) {
        {
            std::lock_guard lock(io->mu);
            if (io->stopping) break;
        }
        encode_pending(*io, out);
        if ((err = write_some(io->line.get(), io->socket, out)) != 0) break;
        bool want_read = io->output->has_room() || !io->terminal->visible();
        short wanted = static_cast<short>((want_read ? POLLIN : 0) | (out.empty() ? 0 : POLLOUT));
        // A line neither read nor written now is left out, so its hang-up cannot spin the loop.
        pollfd fds[2] = {{wanted ? io->line.get() : -1, wanted, 0}, {io->wake.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (fds[1].revents != 0) {
            std::uint64_t v;
            while (::read(io->wake.get(), &v, sizeof v) > 0) {
            }
        }
        if (fds[0].revents & POLLNVAL) {
            err = EBADF;
            break;
        }
        if (want_read && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) && (err = read_some(*io, buf, out)) != 0)
            break;
    }
    bool stopped;
    {
        std::lock_guard lock(io->mu);
        stopped = io->stopping;
        io->ended = true;
    }
    io->line.reset();
    io->output->close();
    if (!stopped) {
        std::string reason = io->codec->end_reason(err < 0 ? 0 : err);
        log_out("🔌 [Console] Session " + id + " ended: " + reason);
        events.emit_held("console-ended-" + id, Json{{"reason", reason}});
    }
    io->finished = true;
}

}  // namespace

std::shared_ptr<ConsoleSession> ConsoleSession::start(EventSink& events, const std::string& id, UniqueFd line,
                                                      std::unique_ptr<ConsoleCodec> codec,
                                                      std::shared_ptr<SessionLog> log) {
    int flags = ::fcntl(line.get(), F_GETFL);
    if (flags < 0 || ::fcntl(line.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        throw PlainError("Failed to start the session: " + os_error_text(errno));
    struct stat st {};
    bool socket = ::fstat(line.get(), &st) == 0 && S_ISSOCK(st.st_mode);
    auto io = std::make_shared<Io>(UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), std::move(line));
    if (io->wake.get() < 0) throw PlainError("Failed to start the session: " + os_error_text(errno));
    io->socket = socket;
    io->codec = std::move(codec);
    io->log = std::move(log);
    io->output = events.open_stream("console-output-" + id);
    io->output->on_room([wake = io->wake.get(), keep = std::weak_ptr<Io>(io)] {
        if (auto alive = keep.lock()) notify(wake);
    });
    io->terminal = std::make_unique<TerminalMirror>(
        ConsoleSession::kCols, ConsoleSession::kRows, [&events, output = io->output](std::string_view bytes, bool) {
            events.emit_stream(*output, Json::binary(as_bytes(bytes)), bytes.size());
        });
    auto session = std::make_shared<ConsoleSession>(io);
    try {
        session->thread_ = std::jthread(run_console, io, id, std::ref(events));
    } catch (const std::system_error& e) {
        throw PlainError("Failed to start the session: " + os_error_text(e.code().value()));
    }
    return session;
}

ConsoleSession::ConsoleSession(std::shared_ptr<Io> io) : io_(std::move(io)) {}

ConsoleSession::~ConsoleSession() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void ConsoleSession::input(std::string_view text) {
    {
        std::lock_guard lock(io_->mu);
        if (io_->ended || io_->stopping) throw PlainError("Failed to send data: the session has ended");
        if (io_->queued + text.size() > kMaxQueued)
            throw PlainError("Failed to send data: the line is not taking its input");
        io_->typed.append(text);
        io_->queued += text.size();
    }
    notify(io_->wake.get());
}

void ConsoleSession::resize(std::uint16_t cols, std::uint16_t rows) {
    {
        std::lock_guard lock(io_->mu);
        io_->size.emplace(cols, rows);
    }
    notify(io_->wake.get());
}

void ConsoleSession::set_visible(bool visible) {
    io_->terminal->set_visible(visible);
    notify(io_->wake.get());
}

void ConsoleSession::send_break() {
    std::lock_guard lock(io_->mu);
    if (io_->ended || io_->stopping) throw PlainError("Failed to send a break: the session has ended");
    if (!::isatty(io_->line.get())) throw PlainError("Failed to send a break: only a serial line has one");
    if (::tcsendbreak(io_->line.get(), 0) != 0) throw PlainError("Failed to send a break: " + os_error_text(errno));
}

void ConsoleSession::stop() {
    {
        std::lock_guard lock(io_->mu);
        if (io_->stopping) return;
        io_->stopping = true;
    }
    io_->output->close();
    notify(io_->wake.get());
}

bool ConsoleSession::finished() const { return io_->finished; }

std::optional<std::string> ConsoleSession::log_path() const {
    if (!io_->log) return std::nullopt;
    return io_->log->path().string();
}

}  // namespace k5
