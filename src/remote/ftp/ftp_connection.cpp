/*
 * Speaks FTP over a control TcpStream. Each command is one CRLF-ended line, and each reply is read
 * back and checked against the codes that mean success. Each listing or file transfer opens its
 * own data connection in passive or active mode, and that stream gets a copy of the control
 * stream's wait bounds, stop token included. When a transfer fails or is stopped part way, the
 * code still reads the server's final reply, or shuts the control connection when it cannot. That
 * way the next command is not answered by a stale reply.
 */
#include "remote/ftp/ftp_connection.hpp"

#include <optional>
#include <vector>

#include "core/file_io.hpp"
#include "core/unsigned_decimal.hpp"
#include "core/utf8.hpp"

namespace k5::ftp {

namespace {

// One read or write of a streamed transfer.
constexpr std::size_t kChunk = std::size_t{256} << 10;

// Puts a stream's bounds back when a step with bounds of its own ends.
class BoundsScope {
public:
    // Saves the stream's current bounds and installs the new ones. The destructor restores the
    // saved bounds on every exit path, exceptions included.
    BoundsScope(TcpStream& stream, WaitBounds bounds) : stream_(stream), saved_(stream.bounds()) {
        stream_.set_bounds(std::move(bounds));
    }
    ~BoundsScope() { stream_.set_bounds(std::move(saved_)); }
    BoundsScope(const BoundsScope&) = delete;
    BoundsScope& operator=(const BoundsScope&) = delete;

private:
    TcpStream& stream_;
    WaitBounds saved_;
};

std::string trim_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Six comma-separated numbers of at most three digits starting at text[i], each up to 255.
std::optional<std::array<int, 6>> six_numbers_at(std::string_view text, std::size_t i) {
    // The loop reads up to four digits, so a fourth digit is seen and refused instead of being
    // left as the start of the next number.
    std::array<int, 6> n{};
    for (int k = 0; k < 6; ++k) {
        if (k > 0) {
            if (i >= text.size() || text[i] != ',') return std::nullopt;
            ++i;
        }
        int digits = 0, value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        // A number that is empty, has more than three digits or is above 255 fails: "1,2,3,4,5,6"
        // gives {1,2,3,4,5,6}, while "1,2,3,4,5,256" gives nothing.
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        n[static_cast<std::size_t>(k)] = value;
    }
    return n;
}

}  // namespace

// Scans the text after the code for the first run of digits that starts six comma-separated
// numbers. The last two numbers give the port as high * 256 + low, and the first four are ignored.
// Example: 19 and 137 give 19 * 256 + 137 = 5001.
std::uint16_t passive_port(const FtpReply& reply) {
    std::string_view text(reply.text);
    text.remove_prefix(std::min<std::size_t>(4, text.size()));  // past the code
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A number must start at a digit with no digit before it, so the scan never begins in the
        // middle of a number.
        bool starts_number = text[i] >= '0' && text[i] <= '9' && (i == 0 || text[i - 1] < '0' || text[i - 1] > '9');
        if (!starts_number) continue;
        if (auto n = six_numbers_at(text, i)) {
            int port = (*n)[4] * 256 + (*n)[5];
            // A zero port stops the scan and falls through to the error.
            if (port == 0) break;
            return static_cast<std::uint16_t>(port);
        }
    }
    throw FtpError("Invalid address: " +
                   trim_line_end(is_valid_utf8(reply.text) ? reply.text : utf8_lossy(reply.text)));
}

std::unique_ptr<FtpConnection> FtpConnection::open(const std::string& host, std::uint16_t port, const FtpLimits& limits,
                                                   std::stop_token stop) {
    auto conn = std::unique_ptr<FtpConnection>(
        new FtpConnection(TcpStream::connect(host, port, limits.connect, limits.reply, stop), limits));
    conn->set_stop(std::move(stop));
    // The server's 220 greeting must be read before any command is sent, or every later reply
    // would be read one step late.
    expect_code(read_reply(conn->control_), {220});
    return conn;
}

void FtpConnection::set_stop(std::stop_token stop) {
    // Only the stop token changes; any deadline and other bounds already set stay in place.
    WaitBounds bounds = control_.bounds();
    bounds.stop = std::move(stop);
    control_.set_bounds(std::move(bounds));
}

void FtpConnection::for_closing() {
    // Clearing the bounds drops the stop token and any deadline, so closing steps still get the
    // closing wait limit after a stop.
    control_.set_bounds({});
    control_.set_wait_limit(limits_.closing);
}

void FtpConnection::check_argument(std::string_view text) {
    // A CR, LF or NUL inside an argument would end the command line early, and the server would
    // read the rest as a separate command. The length-3 string_view keeps the NUL in the set.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw FtpError("Invalid argument: CR, LF and NUL characters are not allowed");
}

void FtpConnection::send_line(std::string_view word, std::optional<std::string_view> argument) {
    SecretText line(word);
    if (argument) {
        check_argument(*argument);
        line.push_back(' ');
        line.append(*argument);
    }
    line.append("\r\n");
    control_.write_all(line.view());
}

FtpReply FtpConnection::command(std::string_view word, std::optional<std::string_view> argument) {
    send_line(word, argument);
    return read_reply(control_);
}

void FtpConnection::login(const std::string& user, std::string_view password) {
    check_argument(user);
    check_argument(password);
    FtpReply reply = command("USER", user);
    if (reply.code == 331) reply = command("PASS", password);
    expect_code(reply, {230});
    expect_code(command("TYPE", "I"), {200});
}

TcpStream FtpConnection::open_data(std::string_view word, std::optional<std::string_view> argument,
                                   std::uint64_t restart) {
    if (argument) check_argument(*argument);
    // The data connection always goes to the control connection's peer, and the data stream
    // inherits the control's bounds, stop token included.
    const SocketAddress server = control_.peer_address();
    const std::stop_token& stop = control_.bounds().stop;
    // "REST" goes right before the command it applies to.
    auto send_command = [&] {
        if (restart > 0) {
            FtpReply reply = command("REST", std::to_string(restart));
            if (reply.code != 350) {
                if (word != "STOR") throw unexpected_reply(reply);
                // When REST is refused, a download fails with that reply, while an upload switches
                // to APPE, which adds to the end of the server's file.
                word = "APPE";  // a server without "REST" for uploads can still append
            }
        }
        expect_code(command(word, argument), {125, 150});
    };
    if (mode_ == FtpMode::Passive) {
        // Only the port is taken from the reply: the data connection goes to the host we are talking to.
        std::uint16_t port = passive_port(expect_code(command("PASV"), {227}));
        // The data connection is made before the transfer command is sent.
        TcpStream data = TcpStream::connect(server.with_port(port), limits_.connect, limits_.data, stop);
        data.set_bounds(control_.bounds());
        send_command();
        return data;
    }
    // Active: listen where the control connection ends on our side and take only the server's connection.
    const SocketAddress local = control_.local_address();
    auto ip = local.ipv4();
    if (!ip) throw FtpError("Invalid address: " + local.host_text());
    TcpListener listener = TcpListener::listen_on(local);
    std::uint16_t port = listener.port();
    // PORT sends the four IPv4 bytes and the port split into a high and a low byte: port 5001 goes
    // out as 19,137.
    std::string spec = std::to_string((*ip)[0]) + "," + std::to_string((*ip)[1]) + "," + std::to_string((*ip)[2]) +
                       "," + std::to_string((*ip)[3]) + "," + std::to_string(port >> 8) + "," +
                       std::to_string(port & 0xFF);
    expect_code(command("PORT", spec), {200});
    // The command goes out before accept, because the server connects back only once it has the
    // transfer command.
    send_command();
    try {
        // Only a connection from the server's address is taken; the data limit serves both as the
        // accept wait and as the read limit.
        TcpStream data = listener.accept_from(server, limits_.data, limits_.data, stop);
        data.set_bounds(control_.bounds());
        return data;
    } catch (const FtpStopped&) {
        throw;
    } catch (const FtpError& e) {
        // fail_transfer throws either the server's final refusal or this error.
        fail_transfer(e);
    }
}

void FtpConnection::fail_transfer(const FtpError& cause) {
    // When the final reply cannot be read, the data error is thrown. When the reply is a failure
    // code, expect_code throws that reply instead. When the reply says the transfer completed, the
    // data error still stands.
    FtpReply final;
    try {
        final = read_reply(control_);
    } catch (const FtpError&) {
        throw cause;
    }
    // The server's own refusal says more than the broken data connection.
    expect_code(final, {226, 250});
    throw cause;
}

FtpLocalError FtpConnection::too_large() const {
    return FtpLocalError("File is larger than the " + byte_size_text(limits_.max_transfer_bytes) +
                         " limit for FTP transfers");
}

void FtpConnection::change_directory(const std::string& path) { expect_code(command("CWD", path), {250}); }

std::vector<std::string> FtpConnection::list() {
    WaitBounds bounds = control_.bounds();
    // The whole listing has one deadline on top of the usual per-wait limits. BoundsScope puts the
    // earlier bounds back whether the listing succeeds or throws.
    bounds.deadline = Clock::now() + limits_.listing;
    bounds.deadline_text = "FTP listing took longer than " + std::to_string(limits_.listing.count() / 1000) + " s";
    BoundsScope scope(control_, bounds);
    TcpStream data = open_data("LIST", std::nullopt);
    std::vector<std::string> lines;
    bool reading_failed = false;
    // Each line read is subtracted from the budget, so all the lines together stay within
    // max_listing_bytes; going past it is reported as FtpLineTooLong.
    std::uint64_t budget = limits_.max_listing_bytes;
    std::string line;
    try {
        while (data.read_line(line, budget)) {
            budget -= line.size();
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                if (!line.empty() && line.back() == '\r') line.pop_back();
            }
            // A line that is not valid UTF-8 ends reading, but the final reply is still read
            // below, which keeps the control connection in step.
            if (!is_valid_utf8(line)) {
                reading_failed = true;
                break;
            }
            if (!line.empty()) lines.push_back(line);
        }
    } catch (const FtpLineTooLong&) {
        // The data connection is closed first so the server can end its side; its final reply is
        // then read, or the control connection is shut.
        data.close();
        settle_stopped_transfer();
        throw FtpError("FTP listing exceeds " + byte_size_text(limits_.max_listing_bytes));
    } catch (const FtpOverallLimit&) {
        data.close();
        settle_stopped_transfer();
        throw;
    } catch (const FtpStopped&) {
        // A stop passes on as it is, with no reply read.
        throw;
    } catch (const FtpError&) {
        reading_failed = true;
    }
    data.close();
    // The final reply's own failure wins over the reading failure.
    expect_code(read_reply(control_), {226, 250});
    if (reading_failed) throw FtpError(kInvalidSyntax);
    return lines;
}

void FtpConnection::transfer(std::string_view word, const std::string& path, std::uint64_t offset,
                             const std::function<void(TcpStream&)>& pump) {
    // pump moves the bytes, and the error it throws decides the clean-up. A stop passes straight
    // on. A local error such as too_large closes the data connection and settles the reply before
    // it is rethrown. Any other FTP error lets the server's final reply decide through
    // fail_transfer.
    TcpStream data = open_data(word, path, offset);
    try {
        pump(data);
    } catch (const FtpStopped&) {
        throw;
    } catch (const FtpLocalError&) {
        data.close();
        settle_stopped_transfer();
        throw;
    } catch (const FtpError& e) {
        data.close();
        fail_transfer(e);
    }
    data.close();  // for an upload, this ends the file for the server
    expect_code(read_reply(control_), {226, 250});
}

std::string FtpConnection::retrieve(const std::string& path) {
    std::string content;
    retrieve_to(path, 0, [&](const char* p, std::size_t n) {
        // The limit is checked before appending, so the buffer never grows past
        // max_transfer_bytes.
        if (content.size() + n > limits_.max_transfer_bytes) throw too_large();
        content.append(p, n);
    });
    return content;
}

void FtpConnection::store(const std::string& path, std::string_view content) {
    // The size is refused before any command is sent, so an upload that is too large leaves
    // nothing on the server.
    if (content.size() > limits_.max_transfer_bytes) throw too_large();
    transfer("STOR", path, 0, [&](TcpStream& data) {
        data.write_all(content);
        data.finish_writing();
    });
}

// Any reply other than 213 means no size, for example for a missing file or a server without SIZE.
// "213 1024\r\n" loses its code, then its trailing CR, LF and spaces, leaving "1024".
std::optional<std::uint64_t> FtpConnection::size(const std::string& path) {
    FtpReply reply = command("SIZE", path);
    if (reply.code != 213) return std::nullopt;
    std::string_view text(reply.text);
    text.remove_prefix(4);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    return parse_unsigned_decimal(text);
}

void FtpConnection::retrieve_to(const std::string& path, std::uint64_t offset, const ByteSink& sink) {
    transfer("RETR", path, offset, [&](TcpStream& data) {
        // Reading stops when read_some returns zero at the end of the data stream, and each chunk
        // goes to the sink as it is read.
        std::vector<char> chunk(kChunk);
        while (std::size_t n = data.read_some(chunk.data(), chunk.size())) sink(chunk.data(), n);
    });
}

void FtpConnection::store_from(const std::string& path, std::uint64_t offset, const ByteSource& source) {
    transfer("STOR", path, offset, [&](TcpStream& data) {
        // A source that returns zero ends the upload, and finish_writing then closes the sending
        // side.
        std::vector<char> chunk(kChunk);
        while (std::size_t n = source(chunk.data(), chunk.size())) data.write_all(std::string_view(chunk.data(), n));
        data.finish_writing();
    });
}

// Reads the final reply of a transfer cut short, with the closing limit in place of the usual
// bounds so a pending stop cannot cut this read short. The reply's code is not checked. On a read
// failure the control connection is shut, because its replies could no longer be matched to
// commands, and false is returned. The earlier bounds and wait limit are restored either way.
bool FtpConnection::settle_stopped_transfer() noexcept {
    WaitBounds saved = control_.bounds();
    Duration saved_limit = control_.wait_limit();
    for_closing();
    bool in_step = true;
    try {
        read_reply(control_);
    } catch (const FtpError&) {
        control_.shut_down();
        in_step = false;
    }
    control_.set_bounds(std::move(saved));
    control_.set_wait_limit(saved_limit);
    return in_step;
}

void FtpConnection::remove_file(const std::string& path) { expect_code(command("DELE", path), {250}); }

void FtpConnection::remove_directory(const std::string& path) { expect_code(command("RMD", path), {250}); }

void FtpConnection::make_directory(const std::string& path) { expect_code(command("MKD", path), {257}); }

void FtpConnection::rename(const std::string& from, const std::string& to) {
    check_argument(to);  // before RNFR, so that nothing is sent at all
    expect_code(command("RNFR", from), {350});
    expect_code(command("RNTO", to), {250});
}

void FtpConnection::quit() {
    // QUIT is sent with the closing wait limit and without the stop token, and only a 221 counts
    // as success.
    for_closing();
    expect_code(command("QUIT"), {221});
}

void FtpConnection::send_quit() noexcept {
    // Best effort: QUIT is written without waiting for a reply, and a failure to write it is
    // ignored.
    for_closing();
    try {
        send_line("QUIT", std::nullopt);
    } catch (const FtpError&) {
    }
}

}  // namespace k5::ftp
