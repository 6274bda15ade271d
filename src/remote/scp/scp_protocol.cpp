#include "remote/scp/scp_protocol.hpp"

#include <vector>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/shell_word.hpp"
#include "core/time_text.hpp"
#include "remote/scp/exec_stream.hpp"

namespace k5 {

namespace {

constexpr std::size_t kLineCap = 64u << 10;
constexpr std::size_t kChunk = 256u << 10;

// What the server said when its scp ended without a word of the protocol.
std::string ended_text(ExecStream& s) {
    std::string why = s.errors();
    return why.empty() ? "the server's scp ended" : why;
}

// The answer to a line or to a file's bytes: 0, or a message. Throws "{step}: {message}".
void expect_ack(ExecStream& s, const char* step) {
    auto b = s.read_byte();
    if (!b) throw AppError::ssh(std::string(step) + ": " + ended_text(s));
    if (*b == 0) return;
    auto line = s.read_line(kLineCap);
    std::string message = line ? *line : ended_text(s);
    if (message.starts_with("scp: ")) message.erase(0, 5);
    throw AppError::ssh(std::string(step) + ": " + message);
}

void send_byte(ExecStream& s, std::uint8_t b) { s.write(&b, 1); }

// The file's control line ('C'), past any time line; throws the server's message.
ScpRecord receive_record(ExecStream& s, const char* step) {
    for (;;) {
        auto b = s.read_byte();
        if (!b) throw AppError::ssh(std::string(step) + ": " + ended_text(s));
        if (*b == 1 || *b == 2) {
            auto line = s.read_line(kLineCap);
            std::string message = line ? *line : ended_text(s);
            if (message.starts_with("scp: ")) message.erase(0, 5);
            throw AppError::ssh(std::string(step) + ": " + message);
        }
        auto line = s.read_line(kLineCap);
        if (!line) throw AppError::ssh(std::string(step) + ": " + ended_text(s));
        ScpRecord r = parse_scp_record(std::string(1, static_cast<char>(*b)) + *line);
        if (r.type == 'C') return r;
        if (r.type != 'T') throw AppError::ssh(std::string(step) + ": it is not a regular file");
        send_byte(s, 0);
    }
}

// Ends the server's scp by the process id it reported, on a channel of its own; nothing is said when it has
// ended already.
void end_remote_scp(SshConnection& connection, const std::string& pid) {
    try {
        run_exec(connection, shell_script_line("kill -TERM \"$1\" 2>/dev/null; exit 0", {pid}), 4096, "scp");
    } catch (const std::exception&) {
        // The connection is gone: so is the scp.
    }
}

}  // namespace

void scp_receive(SshConnection& connection, const std::string& path, std::stop_token stop,
                 const std::function<void(std::uint64_t size)>& start,
                 const std::function<void(const std::uint8_t*, std::size_t)>& sink,
                 std::optional<std::chrono::milliseconds> within) {
    const char* step = "Failed to read remote file";
    // The control line would carry the name, and end at its line feed.
    if (path.find('\n') != std::string::npos)
        throw AppError::ssh("SCP cannot carry a name with a line feed: " + echoed(path));
    // The shell reports the process id scp will have before it becomes scp.
    ExecStream s(connection, shell_script_line("echo \"$$\"; exec scp -f -- \"$1\"", {path}), stop);
    if (within) s.limit_time(*within, std::string(step) + ": it took longer than " + limit_text(*within));
    auto pid = s.read_line(32);
    if (!pid || pid->empty() || pid->find_first_not_of("0123456789") != std::string::npos)
        throw AppError::ssh(std::string(step) + ": " + ended_text(s));
    try {
        send_byte(s, 0);
        ScpRecord r = receive_record(s, step);
        send_byte(s, 0);
        start(r.size);
        std::vector<std::uint8_t> buf(kChunk);
        for (std::uint64_t left = r.size; left > 0;) {
            std::size_t n = s.read_some(buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk)));
            if (n == 0) throw AppError::ssh(std::string(step) + ": " + ended_text(s));
            sink(buf.data(), n);
            left -= n;
        }
        expect_ack(s, step);
        send_byte(s, 0);
        s.send_eof();
        s.finish();
    } catch (...) {
        end_remote_scp(connection, *pid);
        throw;
    }
}

void scp_send(SshConnection& connection, const std::string& path, std::uint32_t mode, std::uint64_t size,
              std::stop_token stop, const std::function<std::size_t(std::uint8_t*, std::size_t)>& source,
              const ProgressFn& progress) {
    const char* step = "Failed to write remote file";
    auto slash = path.rfind('/');
    std::string record = scp_file_record(mode, size, slash == std::string::npos ? path : path.substr(slash + 1));
    ExecStream s(connection, "scp -t -- " + shell_quoted(path), stop);
    expect_ack(s, step);
    s.write(record);
    expect_ack(s, step);
    std::vector<std::uint8_t> buf(kChunk);
    std::uint64_t done = 0;
    if (progress) progress(0, size);
    while (done < size) {
        std::size_t n = source(buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size - done, kChunk)));
        if (n == 0) throw AppError::ssh("Failed to read local file: it ended early");
        if (!s.write(buf.data(), n)) throw AppError::ssh(std::string(step) + ": " + ended_text(s));
        done += n;
        if (progress) progress(done, size);
    }
    send_byte(s, 0);
    expect_ack(s, step);
    s.send_eof();
    auto status = s.finish();
    if (status && *status != 0) throw AppError::ssh(std::string(step) + ": " + ended_text(s));
}

}  // namespace k5
