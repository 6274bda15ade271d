/*
 * Runs one command on an SSH exec channel and reads its standard output as a byte stream. `pull()`
 * fetches the next non-empty data message, keeps at most 64 KiB of error output and the exit
 * status, and throws on a stop, on silence longer than `quiet_`, or past the `limit_time()`
 * deadline. The read calls build on it, `finish()` drains what is left, and `run_exec()` sends EOF
 * and gathers the output for a whole command.
 */
#include "remote/scp/exec_stream.hpp"

#include <algorithm>
#include <cstring>

#include "core/app_error.hpp"
#include "core/shell_word.hpp"
#include "core/time_text.hpp"
#include "core/whitespace.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace {
// Error output beyond 64 KiB is dropped.
constexpr std::size_t kErrorCap = 64u << 10;
constexpr std::size_t kBacklog = 4u << 20;
// Waits are cut into 100 ms slices so a stop is seen soon.
constexpr std::chrono::milliseconds kStopPoll{100};
}  // namespace

// "sh" fills $0, so the quoted args arrive as $1 onward of the script.
std::string shell_script_line(const std::string& script, const std::vector<std::string>& args) {
    std::string line = "sh -c " + shell_quoted(script) + " sh";
    for (const auto& a : args) line += " " + shell_quoted(a);
    return line;
}

// Failures to open the channel or start the command become SSH AppErrors, each with its own lead
// text.
ExecStream::ExecStream(SshConnection& connection, const std::string& line, std::stop_token stop,
                       std::chrono::milliseconds quiet)
    : stop_(std::move(stop)), quiet_(quiet) {
    try {
        channel_ = connection.open_session();
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to open channel: ") + e.what());
    }
    try {
        if (!channel_->request_exec(line))
            throw AppError::ssh("Failed to execute command: the server refused to run it");
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to execute command: ") + e.what());
    }
}

// True with `data_` holding the next non-empty output and `pos_` at 0; false once the channel has
// ended or closed, and on every call after.
bool ExecStream::pull() {
    using Kind = SshChannelMessage::Kind;
    auto deadline = std::chrono::steady_clock::now() + quiet_;
    while (!ended_) {
        if (stop_.stop_requested()) throw TransferCancelled();
        // The signal's count is read before `try_next()`, so a message arriving between them still
        // ends the wait.
        auto seen = channel_->signal()->seq();
        auto msg = channel_->try_next();
        if (!msg) {
            if (channel_->ended()) break;
            auto now = std::chrono::steady_clock::now();
            if (now >= end_by_) throw AppError::ssh(end_by_text_);
            if (now >= deadline)
                throw AppError::ssh("The server's command gave no answer within " + limit_text(quiet_));
            // Sleeps until a new message, the quiet deadline, the overall deadline or the next
            // stop poll, whichever is first.
            channel_->signal()->wait_past_until(seen, std::min({deadline, end_by_, now + kStopPoll}));
            continue;
        }
        if (std::chrono::steady_clock::now() >= end_by_) throw AppError::ssh(end_by_text_);
        if (msg->kind == Kind::Data) {
            if (msg->bytes.empty()) continue;
            data_ = std::move(msg->bytes);
            pos_ = 0;
            return true;
        }
        if (msg->kind == Kind::ExtendedData) {
            // Example: with 60 KiB kept, only 4 KiB of the next message is appended.
            std::size_t room = kErrorCap - std::min(kErrorCap, errors_.size());
            errors_.append(msg->bytes.begin(), msg->bytes.begin() + std::min(room, msg->bytes.size()));
        } else if (msg->kind == Kind::ExitStatus) {
            exit_status_ = msg->exit_status;
        } else if (msg->kind == Kind::Eof || msg->kind == Kind::Close) {
            if (msg->kind == Kind::Close) break;
        }
        // Any non-data message, EOF included, restarts the quiet limit; only Close or the
        // channel's end leaves the loop.
        deadline = std::chrono::steady_clock::now() + quiet_;
    }
    ended_ = true;
    return false;
}

// Returns 0 only at the end of the stream.
std::size_t ExecStream::read_some(std::uint8_t* p, std::size_t n) {
    if (pos_ == data_.size() && !pull()) return 0;
    std::size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(p, data_.data() + pos_, k);
    pos_ += k;
    return k;
}

bool ExecStream::read_exact(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        std::size_t k = read_some(p, n);
        if (k == 0) return false;
        p += k;
        n -= k;
    }
    return true;
}

std::optional<std::uint8_t> ExecStream::read_byte() {
    std::uint8_t b = 0;
    if (read_some(&b, 1) == 0) return std::nullopt;
    return b;
}

// The line comes back without its "\n". A stream ending before one gives none, dropping what was
// read.
std::optional<std::string> ExecStream::read_line(std::size_t limit) {
    std::string line;
    for (;;) {
        auto b = read_byte();
        if (!b) return std::nullopt;
        if (*b == '\n') return line;
        // A line of exactly `limit` bytes is accepted; the next byte without a newline throws.
        if (line.size() == limit)
            throw AppError::ssh("The server's answer is too long: more than " + std::to_string(limit) +
                                " bytes in one line");
        line += static_cast<char>(*b);
    }
}

// Returns what `write_paced` answers, with `kBacklog` passed to it.
bool ExecStream::write(const std::uint8_t* p, std::size_t n) {
    if (stop_.stop_requested()) throw TransferCancelled();
    return channel_->write_paced(std::vector<std::uint8_t>(p, p + n), kBacklog);
}

void ExecStream::send_eof() { channel_->send_eof(); }

// With `rest` null the output is discarded; otherwise it is appended up to `limit`. Answers
// `exit_status_` as last received.
std::optional<int> ExecStream::finish(std::string* rest, std::size_t limit) {
    for (;;) {
        if (pos_ < data_.size() && rest) {
            if (rest->size() + (data_.size() - pos_) > limit)
                throw AppError::ssh("more than " + std::to_string(limit >> 20) + " MiB of output");
            rest->append(data_.begin() + static_cast<std::ptrdiff_t>(pos_), data_.end());
        }
        pos_ = data_.size();
        if (!pull()) return exit_status_;
    }
}

// One deadline from now, for every later `pull()`; `text` becomes its error.
void ExecStream::limit_time(std::chrono::milliseconds limit, std::string text) {
    end_by_ = std::chrono::steady_clock::now() + limit;
    end_by_text_ = std::move(text);
}

std::string ExecStream::errors() const { return std::string(trim_unicode_whitespace(errors_)); }

// Uses the stream's default quiet limit.
ExecResult run_exec(SshConnection& connection, const std::string& line, std::size_t limit, const std::string& what,
                    std::stop_token stop) {
    ExecStream stream(connection, line, std::move(stop));
    // EOF first, so a command that reads its input sees it end.
    stream.send_eof();
    ExecResult r;
    try {
        // A cancel passes through unchanged; other AppErrors are rethrown with `what` ahead of
        // their detail.
        r.status = stream.finish(&r.out, limit);
    } catch (const TransferCancelled&) {
        throw;
    } catch (const AppError& e) {
        throw AppError::ssh(what + ": " + e.detail());
    }
    r.errors = stream.errors();
    return r;
}

}  // namespace k5
