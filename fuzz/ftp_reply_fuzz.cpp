// A server's control stream, read reply after reply as the FTP client does, through a real socket.
// Anything malformed may only throw FtpError.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "remote/ftp/ftp_error.hpp"
#include "remote/ftp/ftp_reply.hpp"
#include "remote/ftp/tcp_stream.hpp"

using namespace k5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    int buffer = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    for (std::size_t sent = 0; sent < size;) {
        ssize_t n = ::write(fds[1], data + sent, size - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    ftp::TcpStream control(UniqueFd(fds[0]), std::chrono::milliseconds(100));
    try {
        for (;;) {
            ftp::FtpReply reply = ftp::read_reply(control);
            (void)ftp::unexpected_reply(reply).what();
            try {
                ftp::expect_code(reply, {150, 226});
            } catch (const ftp::FtpError&) {
            }
        }
    } catch (const ftp::FtpError&) {
    }
    return 0;
}
