#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.hpp"
#include "remote/ftp/ftp_reply.hpp"
#include "remote/ftp/tcp_stream.hpp"

namespace k5::ftp {

enum class FtpMode { Passive, Active };

// Time limits of the client, each for one wait, and the size limits of what is held in memory.
struct FtpLimits {
    Duration connect{15'000};  // one TCP connection attempt
    Duration reply{60'000};    // one wait on the control connection
    Duration data{60'000};     // one wait on a data connection, and for the server's connection in active mode
    Duration listing{60'000};  // a whole listing, from "LIST" to its final reply
    Duration closing{2'000};   // one wait while a stopped transfer or a session is wound up
    std::uint64_t max_transfer_bytes = std::uint64_t{64} << 20;  // transfers held in memory
    std::uint64_t max_listing_bytes = std::uint64_t{32} << 20;
};

// Bytes of a streamed download as they arrive, and the source of a streamed upload (0 at its end).
using ByteSink = std::function<void(const char* bytes, std::size_t size)>;
using ByteSource = std::function<std::size_t(char* out, std::size_t capacity)>;

// A logged-in FTP control connection. Every method is one exchange with the server and throws
// FtpError with the client's error text. Arguments are sent exactly as given, except that one
// holding CR, LF or NUL is refused before anything is sent (it would smuggle in further commands).
// Once `stop` is asked for, every wait of the connection and its data connections throws FtpStopped
// within a tenth of a second and leaves that stream shut.
class FtpConnection {
public:
    // Resolves and connects to host:port and reads the greeting, which must be 220.
    static std::unique_ptr<FtpConnection> open(const std::string& host, std::uint16_t port,
                                               const FtpLimits& limits = {}, std::stop_token stop = {});

    void set_stop(std::stop_token stop);
    const FtpLimits& limits() const { return limits_; }

    // Throws the invalid-argument error when `text` holds CR, LF or NUL.
    static void check_argument(std::string_view text);

    // "USER"; on 331 "PASS"; then "TYPE I" so that files travel byte for byte.
    void login(const std::string& user, std::string_view password);

    void set_mode(FtpMode mode) { mode_ = mode; }

    void change_directory(const std::string& path);
    // "LIST" of the working directory: its lines without line ends, empty lines dropped. Bounded by
    // limits().max_listing_bytes and limits().listing, each failure naming its limit.
    std::vector<std::string> list();
    std::string retrieve(const std::string& path);
    void store(const std::string& path, std::string_view content);
    // "SIZE": the file's size, none when the server does not tell it.
    std::optional<std::uint64_t> size(const std::string& path);
    // "RETR" from `offset` ("REST" first when it is above 0), every chunk to `sink` as it arrives.
    void retrieve_to(const std::string& path, std::uint64_t offset, const ByteSink& sink);
    // "STOR" of what `source` gives; from `offset` of the remote file when above 0 ("REST" then "STOR",
    // or "APPE" when the server refuses "REST").
    void store_from(const std::string& path, std::uint64_t offset, const ByteSource& source);
    // After a stopped or failed transfer: reads its final reply, ignoring a stop, within limits().closing.
    // False when the connection is no longer in step (it is then shut).
    bool settle_stopped_transfer() noexcept;
    void remove_file(const std::string& path);
    void remove_directory(const std::string& path);
    void make_directory(const std::string& path);
    void rename(const std::string& from, const std::string& to);
    // From now on a stop is ignored and every wait lasts at most limits().closing: for winding up.
    void for_closing();
    // "QUIT", expecting 221, ignoring a stop and waiting at most limits().closing.
    void quit();
    // "QUIT" without waiting for the answer; a failure is ignored.
    void send_quit() noexcept;

private:
    FtpConnection(TcpStream control, const FtpLimits& limits) : control_(std::move(control)), limits_(limits) {}

    // The line is built where it is wiped once sent: one of them carries the password.
    void send_line(std::string_view word, std::optional<std::string_view> argument);
    FtpReply command(std::string_view word, std::optional<std::string_view> argument = std::nullopt);
    // Sets up a data connection in the session's mode and sends the command that uses it; the
    // stream once the server has answered 125 or 150.
    // With `restart` above 0, "REST" first ("APPE" instead of "STOR" when the server refuses it).
    TcpStream open_data(std::string_view word, std::optional<std::string_view> argument, std::uint64_t restart = 0);
    // A failed data connection: reads the final reply, then throws the server's refusal if it is
    // one, otherwise `cause`.
    [[noreturn]] void fail_transfer(const FtpError& cause);
    FtpLocalError too_large() const;
    // A data connection for `word` on `path` (from `offset`), its bytes moved by `pump`, then the final reply.
    void transfer(std::string_view word, const std::string& path, std::uint64_t offset,
                  const std::function<void(TcpStream&)>& pump);

    TcpStream control_;
    FtpLimits limits_;
    FtpMode mode_ = FtpMode::Passive;
};

// The port of a "227" reply, which holds the address as six numbers "h1,h2,h3,h4,p1,p2".
// Throws "Invalid address: {}" when there are none or they do not make an address.
std::uint16_t passive_port(const FtpReply& reply);

}  // namespace k5::ftp
