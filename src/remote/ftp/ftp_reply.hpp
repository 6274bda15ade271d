#pragma once
#include <initializer_list>
#include <string>

#include "remote/ftp/ftp_error.hpp"
#include "remote/ftp/tcp_stream.hpp"

namespace k5::ftp {

// One reply of the server: its code and every line as received, line ends included.
struct FtpReply {
    int code = 0;
    std::string text;
};

// Reads one reply. Its first line must be at least 5 bytes long (line end included) and start with
// three digits; the reply runs up to and including the first line that starts with the code and a space.
FtpReply read_reply(TcpStream& control);

// "Invalid response: [<code>] <reply text>" (the text left empty when it is not valid UTF-8).
FtpError unexpected_reply(const FtpReply& reply);

// The reply when its code is one of `accepted`; otherwise throws unexpected_reply.
const FtpReply& expect_code(const FtpReply& reply, std::initializer_list<int> accepted);

}  // namespace k5::ftp
