/*
 * Checks reply parsing, code checking and the parsing of a passive-mode port, using bytes written
 * to one end of a local socket pair and read back through the client's TcpStream. reply_of feeds
 * each input to read_reply, while failure_of turns a thrown FtpError into its message. Each test
 * compares either the parsed code and text or the exact error message.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "remote/ftp/ftp_connection.hpp"
#include "remote/ftp/ftp_reply.hpp"

namespace k5::ftp {
namespace {

// The reply read from a stream on which the peer wrote `bytes` and then closed.
FtpReply reply_of(const std::string& bytes) {
    // The peer's end is written and then closed before reading, so read_reply gets these bytes
    // followed by end of stream. The inputs are short enough to fit in the socket buffer, which
    // lets everything run in one thread.
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    EXPECT_EQ(::write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(sv[1]);
    // The stream takes ownership of sv[0] through UniqueFd, so the descriptor closes when the
    // stream goes out of scope.
    TcpStream stream(UniqueFd(sv[0]), Duration(5000));
    return read_reply(stream);
}

// Returns the message of a thrown FtpError, or "(no failure)" when the bytes parse.
std::string failure_of(const std::string& bytes) {
    try {
        reply_of(bytes);
    } catch (const FtpError& e) {
        return e.what();
    }
    return "(no failure)";
}

// Only the first reply is read, and a bare LF ends a line. A multi-line reply runs until a line
// that starts with its own code followed by a space; lines with other codes and blank lines inside
// are kept in the text. At end of stream, a last line without a line end is accepted.
TEST(FtpReply, ReadsSingleAndMultiLineReplies) {
    struct Case {
        std::string bytes;
        int code;
        std::string text;
    } cases[] = {
        {"220 ready\r\n", 220, "220 ready\r\n"},
        {"220 ready\r\n230 next\r\n", 220, "220 ready\r\n"},  // one reply at a time
        {"230 x\n", 230, "230 x\n"},
        {"211-Features:\r\n MDTM\r\n211-not yet\r\n\r\n211 End\r\n", 211,
         "211-Features:\r\n MDTM\r\n211-not yet\r\n\r\n211 End\r\n"},
        {"211-a\r\n212 other code\r\n211 end\r\n", 211, "211-a\r\n212 other code\r\n211 end\r\n"},
        {"220 no line end", 220, "220 no line end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FtpReply r = reply_of(c.bytes);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, c.text);
    }
}

// Input that is too short, lacks a numeric code, or is another protocol's banner is a syntax
// error. End of stream before any reply, or in the middle of a multi-line reply, is reported as a
// closed connection.
TEST(FtpReply, RefusesMalformedReplies) {
    const std::string syntax = "Response contains an invalid syntax";
    EXPECT_EQ(failure_of("12\r\n"), syntax);  // shorter than five bytes
    EXPECT_EQ(failure_of("220\n"), syntax);
    EXPECT_EQ(failure_of("abc x\r\n"), syntax);
    EXPECT_EQ(failure_of("SSH-2.0-OpenSSH_9.2p1\r\n"), syntax);
    EXPECT_EQ(failure_of(""), "Connection error: connection closed by the server");
    EXPECT_EQ(failure_of("211-start\r\n more\r\n"), "Connection error: connection closed by the server");
}

// A rejected reply's message holds the code in brackets followed by the full reply text, with
// every line kept. For the reply ending in bytes 0xFF 0xFE, the test expects the text to be
// dropped, leaving only the code.
TEST(FtpReply, UnexpectedCodesCarryTheReplyAsReceived) {
    auto text_of = [](const FtpReply& r) {
        try {
            expect_code(r, {250});
        } catch (const FtpError& e) {
            return std::string(e.what());
        }
        return std::string("(accepted)");
    };
    EXPECT_EQ(text_of(reply_of("250 ok\r\n")), "(accepted)");
    EXPECT_EQ(text_of(reply_of("550 No such file or directory.\r\n")),
              "Invalid response: [550] 550 No such file or directory.\r\n");
    EXPECT_EQ(text_of(reply_of("550-a\r\n550 b\r\n")), "Invalid response: [550] 550-a\r\n550 b\r\n");
    EXPECT_EQ(text_of(reply_of("550 \xFF\xFE\r\n")), "Invalid response: [550] ");
}

// The port is the fifth number times 256 plus the sixth: 200*256+10 = 51210, 0*256+21 = 21, and
// 4*256+1 = 1025. Fewer than six numbers, a value above 255, or port 0 is refused, and the message
// quotes the reply without its line end.
TEST(FtpReply, PassivePortComesFromTheSixNumbers) {
    auto port_or_error = [](const std::string& text) {
        try {
            return std::to_string(passive_port(FtpReply{227, text}));
        } catch (const FtpError& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(port_or_error("227 Entering Passive Mode (127,0,0,1,200,10).\r\n"), "51210");
    EXPECT_EQ(port_or_error("227 Entering Passive Mode (10,9,8,7,0,21)\r\n"), "21");
    EXPECT_EQ(port_or_error("227 =192,168,1,2,4,1\r\n"), "1025");
    EXPECT_EQ(port_or_error("227 Entering Passive Mode (1,2,3)\r\n"),
              "Invalid address: 227 Entering Passive Mode (1,2,3)");
    EXPECT_EQ(port_or_error("227 (1,2,3,4,256,1)\r\n"), "Invalid address: 227 (1,2,3,4,256,1)");
    EXPECT_EQ(port_or_error("227 (1,2,3,4,0,0)\r\n"), "Invalid address: 227 (1,2,3,4,0,0)");
}

}  // namespace
}  // namespace k5::ftp
