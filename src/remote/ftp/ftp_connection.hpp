#pragma once
#include <cstdint>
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

// Time limits of the client, each for one wait, and the size limit of transfers held in memory.
struct FtpLimits {
    Duration connect{15'000};  // one TCP connection attempt
    Duration reply{60'000};    // one wait on the control connection
    Duration data{60'000};     // one wait on a data connection, and for the server's connection in active mode
    std::uint64_t max_transfer_bytes = std::uint64_t{64} << 20;
};

// A logged-in FTP control connection. Every method is one exchange with the server and throws
// FtpError with the client's error text. Arguments are sent exactly as given, except that one
// holding CR, LF or NUL is refused before anything is sent (it would smuggle in further commands).
class FtpConnection {
public:
    // Resolves and connects to host:port and reads the greeting, which must be 220.
    static std::unique_ptr<FtpConnection> open(const std::string& host, std::uint16_t port,
                                               const FtpLimits& limits = {});

    // Throws the invalid-argument error when `text` holds CR, LF or NUL.
    static void check_argument(std::string_view text);

    // "USER"; on 331 "PASS"; then "TYPE I" so that files travel byte for byte.
    void login(const std::string& user, std::string_view password);

    void set_mode(FtpMode mode) { mode_ = mode; }

    void change_directory(const std::string& path);
    // "LIST" of the working directory: its lines without line ends, empty lines dropped.
    std::vector<std::string> list();
    std::string retrieve(const std::string& path);
    void store(const std::string& path, std::string_view content);
    void remove_file(const std::string& path);
    void remove_directory(const std::string& path);
    void make_directory(const std::string& path);
    void rename(const std::string& from, const std::string& to);
    // "QUIT", expecting 221.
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
    TcpStream open_data(std::string_view word, std::optional<std::string_view> argument);
    // After a transfer was cut short: reads the final reply so that the next exchange starts in step.
    void drain_final_reply() noexcept;
    // A failed data connection: reads the final reply, then throws the server's refusal if it is
    // one, otherwise `cause`.
    [[noreturn]] void fail_transfer(const FtpError& cause);
    FtpError too_large() const;

    TcpStream control_;
    FtpLimits limits_;
    FtpMode mode_ = FtpMode::Passive;
};

// The port of a "227" reply, which holds the address as six numbers "h1,h2,h3,h4,p1,p2".
// Throws "Invalid address: {}" when there are none or they do not make an address.
std::uint16_t passive_port(const FtpReply& reply);

}  // namespace k5::ftp
