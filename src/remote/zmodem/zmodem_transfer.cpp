#include "remote/zmodem/zmodem_transfer.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "core/log.hpp"
#include "remote/zmodem/child_io.hpp"
#include "remote/zmodem/lrzsz_child.hpp"
#include "remote/zmodem/received_files.hpp"
#include "remote/zmodem/transfer_report.hpp"
#include "remote/zmodem/wake_fd.hpp"

namespace k5 {

namespace {

namespace fs = std::filesystem;
using Kind = SshChannelMessage::Kind;
using Clock = std::chrono::steady_clock;

// After a cancel, the other side's bytes still on their way are dropped until it has been quiet this long,
// and for no longer than the bound.
constexpr int kQuietMs = 300;
constexpr auto kDrainLimit = std::chrono::seconds(5);

bool is_data(const SshChannelMessage& m) { return m.kind == Kind::Data || m.kind == Kind::ExtendedData; }

// ZMODEM's cancel: eight CAN, then as many backspaces to rub them out of a shell's line.
std::vector<std::uint8_t> cancel_sequence() {
    std::vector<std::uint8_t> bytes(8, 0x18);
    bytes.insert(bytes.end(), 8, 0x08);
    return bytes;
}

enum class End { Finished, Cancelled, Gone };

// One transfer on the output task: waits on the channel, the page's answers and the child together.
class Transfer {
public:
    Transfer(const ZmodemTerminal& t, ZmodemDirection direction)
        : t_(t), report_(t.events, t.event, t.control, direction), wake_(t.channel.signal()) {}

    TransferReport& report() { return report_; }
    std::optional<SshChannelMessage>& read_ahead() { return read_ahead_; }

    // Runs the child to its end, the channel's bytes from now on going to it. Answers how it ended and
    // whether the child succeeded.
    std::pair<End, bool> run_child(const std::vector<std::string>& argv, const fs::path& folder) {
        if (!drop_queued()) return {End::Gone, false};
        LrzszChild child(argv, folder);
        End end;
        {
            ChildIo io(child, t_.channel, [this](std::string_view line) { report_.line(line); });
            end = feed(child, io);
            if (end != End::Finished) {
                io.mute();
                child.kill();
            }
            io.join();
            report_.set_last_words(io.last_words());
        }
        return {end, child.wait()};
    }

    // Waits for the page's answer to the question asked.
    End await_answer() {
        for (;;) {
            if (gone()) return End::Gone;
            if (t_.control.cancelled()) return End::Cancelled;
            if (t_.control.answered()) return End::Finished;
            wake_.wait(-1);
        }
    }

    // Sends the cancel sequence, then drops what the other side still sends until it is quiet.
    void cancel_other_side() {
        t_.channel.write(cancel_sequence());
        const auto until = Clock::now() + kDrainLimit;
        for (;;) {
            while (auto m = t_.channel.try_next()) {
                if (is_data(*m)) continue;
                read_ahead_ = std::move(m);
                return;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (t_.channel.ended() || left <= 0) return;
            if (!wake_.wait(static_cast<int>(std::min<long long>(kQuietMs, left)))) return;
        }
    }

private:
    // Drops the data already waiting on the channel; false when the channel has ended.
    bool drop_queued() {
        while (auto m = t_.channel.try_next()) {
            if (is_data(*m)) continue;
            read_ahead_ = std::move(m);
            return false;
        }
        return !t_.channel.ended();
    }

    bool gone() const { return !t_.keep_alive.load() || t_.channel.connection()->is_closed() || t_.channel.ended(); }

    // The channel's bytes to the child until the child ends (or stops reading), a cancel, or the session's end.
    End feed(LrzszChild& child, ChildIo& io) {
        std::vector<std::uint8_t> pending;
        std::size_t sent = 0;
        bool reading = true;  // the child takes input
        for (;;) {
            if (gone()) return End::Gone;
            if (t_.control.cancelled()) return End::Cancelled;
            if (io.finished()) return End::Finished;
            if (sent == pending.size() || !reading) {
                pending.clear();
                sent = 0;
                auto m = reading ? t_.channel.try_next() : std::nullopt;
                if (m && is_data(*m)) {
                    pending = std::move(m->bytes);
                } else if (m) {
                    read_ahead_ = std::move(m);
                    return End::Gone;
                } else {
                    wake_.wait(-1);
                }
                continue;
            }
            ssize_t n = ::send(child.input(), pending.data() + sent, pending.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (errno == EAGAIN) {
                wake_.wait(-1, child.input(), POLLOUT);
            } else if (errno != EINTR) {
                reading = false;  // it is ending: what comes next is the terminal's again
            }
        }
    }

    const ZmodemTerminal& t_;
    TransferReport report_;
    WakeFd wake_;
    std::optional<SshChannelMessage> read_ahead_;
};

void finish_download(Transfer& x, const ZmodemTerminal& t, const fs::path& folder) {
    End end = x.await_answer();
    if (end != End::Finished) return end == End::Cancelled ? x.report().cancelled() : x.report().session_ended();
    const fs::path chosen = *t.control.answered();
    try {
        auto placed = place_received(folder, x.report().names(), chosen);
        x.report().done(placed);
    } catch (const std::system_error& e) {
        x.report().failed("Cannot save " + chosen.string() + ": " + e.code().message());
    }
}

void download(Transfer& x, const ZmodemTerminal& t) {
    PrivateTempFolder folder;
    auto [end, ok] = x.run_child({"rz", "-vv", "--binary", "--restricted"}, folder.path());
    if (end == End::Finished && ok && !x.report().names().empty()) return finish_download(x, t, folder.path());
    if (end != End::Gone) x.cancel_other_side();
    if (end == End::Cancelled) return x.report().cancelled();
    if (end == End::Gone) return x.report().session_ended();
    x.report().failed(x.report().child_failure("rz"));
}

void upload(Transfer& x, const ZmodemTerminal& t) {
    t.control.ask();
    x.report().ask_file();
    End end = x.await_answer();
    if (end == End::Gone) return x.report().session_ended();
    if (end == End::Cancelled) {
        x.cancel_other_side();
        return x.report().cancelled();
    }
    const fs::path path = *t.control.answered();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        x.cancel_other_side();
        return x.report().failed("Not a file: " + path.string());
    }
    auto [sent, ok] = x.run_child({"sz", "-vv", "--binary", "--", path.string()}, path.parent_path());
    if (sent == End::Finished && ok) return x.report().done({path});
    if (sent != End::Gone) x.cancel_other_side();
    if (sent == End::Cancelled) return x.report().cancelled();
    if (sent == End::Gone) return x.report().session_ended();
    x.report().failed(x.report().child_failure("sz"));
}

}  // namespace

std::optional<SshChannelMessage> run_zmodem_transfer(const ZmodemTerminal& terminal, ZmodemDirection direction) {
    terminal.control.begin();
    Transfer transfer(terminal, direction);
    transfer.report().started();
    try {
        if (direction == ZmodemDirection::Download) {
            download(transfer, terminal);
        } else {
            upload(transfer, terminal);
        }
    } catch (const std::system_error& e) {
        log_err(std::string("ZMODEM transfer failed: ") + e.what());
        transfer.cancel_other_side();
        transfer.report().failed(e.what());
    }
    terminal.control.end();
    transfer.report().emit_end();  // the terminal is the shell's again
    return std::move(transfer.read_ahead());
}

}  // namespace k5
