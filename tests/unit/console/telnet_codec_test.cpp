// The telnet client's negotiation and data handling, fed the bytes a server sends, split at every place.
#include "remote/telnet/telnet_codec.hpp"

#include <gtest/gtest.h>

#include <string>

namespace k5 {
namespace {

// Telnet command bytes are kept as chars so they can go straight into std::string. Values above
// 127 are written as escapes.
constexpr char IAC = '\xff', DONT = '\xfe', DO = '\xfd', WONT = '\xfc', WILL = '\xfb', SB = '\xfa', SE = '\xf0';
constexpr char ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, LINEMODE = 34;

// Builds a string from a list of bytes. Unlike a string literal, it keeps NUL bytes in the middle.
std::string s(std::initializer_list<char> bytes) { return std::string(bytes); }

struct Result {
    std::string shown, reply;
};

// received splits incoming bytes into text to show and bytes to send back to the server, appending
// to both strings.
Result feed(TelnetCodec& codec, const std::string& in) {
    Result r;
    codec.received(std::span(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()), r.shown, r.reply);
    return r;
}

TEST(TelnetCodec, AnswersEveryNegotiationWhereverAReadSplitsIt) {
    // A window-size subnegotiation that carries width 120 and height 30, each as two bytes with
    // the high byte first.
    const std::string naws_120x30 = s({IAC, SB, NAWS, 0, 120, 0, 30, IAC, SE});
    struct Case {
        const char* what;
        std::string in;
        std::string shown;
        std::string reply;
    } cases[] = {
        {"terminal type offered", s({IAC, DO, TTYPE}), "", s({IAC, WILL, TTYPE})},
        {"terminal type told", s({IAC, DO, TTYPE, IAC, SB, TTYPE, 1, IAC, SE}), "",
         s({IAC, WILL, TTYPE, IAC, SB, TTYPE, 0}) + "XTERM-256COLOR" + s({IAC, SE})},
        {"window size told at once", s({IAC, DO, NAWS}), "", s({IAC, WILL, NAWS}) + naws_120x30},
        {"the server echoes", s({IAC, WILL, ECHO}), "", s({IAC, DO, ECHO})},
        {"the client never echoes", s({IAC, DO, ECHO}), "", s({IAC, WONT, ECHO})},
        {"go-ahead suppressed both ways", s({IAC, WILL, SGA, IAC, DO, SGA}), "", s({IAC, DO, SGA, IAC, WILL, SGA})},
        {"line mode refused", s({IAC, DO, LINEMODE}), "", s({IAC, WONT, LINEMODE})},
        {"an unknown option refused", s({IAC, WILL, '\xc8'}), "", s({IAC, DONT, '\xc8'})},
        {"a doubled IAC is one byte", "a" + s({IAC, IAC}) + "b",
         "a\xff"
         "b",
         ""},
        {"CR NUL is a carriage return", s({'x', '\r', 0, 'y'}), "x\ry", ""},
        {"CR LF stays", "login:\r\nuser", "login:\r\nuser", ""},
        {"data around a negotiation", "ab" + s({IAC, WILL, ECHO}) + "cd", "abcd", s({IAC, DO, ECHO})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every cut from 0 to the input's size is tried, including an empty first or second part.
        // The concatenated shown text and reply must match every time, so the codec has to carry a
        // half-read command over to the next call.
        for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
            // A fresh codec is made for each split so no negotiated state leaks between runs. Its
            // 120x30 size is what the NAWS reply reports.
            TelnetCodec codec("h:23", 120, 30);
            Result a = feed(codec, c.in.substr(0, cut));
            Result b = feed(codec, c.in.substr(cut));
            EXPECT_EQ(a.shown + b.shown, c.shown) << "split at " << cut;
            EXPECT_EQ(a.reply + b.reply, c.reply) << "split at " << cut;
        }
    }
}

TEST(TelnetCodec, TypedTextIsEscapedAndEnterIsCrNul) {
    TelnetCodec codec("h:23", 80, 24);
    // Enter, \r, goes out as CR followed by NUL. The explicit length of 7 keeps the trailing NUL
    // in the expected string.
    EXPECT_EQ(codec.typed("ls -l\r"), std::string("ls -l\r\0", 7));
    EXPECT_EQ(codec.typed("\xff"), s({IAC, IAC}));
    EXPECT_EQ(codec.typed("\x03"), "\x03");
}

TEST(TelnetCodec, WindowSizeGoesOutOnlyOnceTheServerAskedForIt) {
    TelnetCodec codec("h:23", 80, 24);
    // Before the server sends DO NAWS, a resize sends nothing but is remembered: the later WILL
    // NAWS reply carries 100x40, not the 80x24 the codec was built with.
    EXPECT_EQ(codec.resized(100, 40), "");
    EXPECT_FALSE(codec.sends_window_size());
    Result r = feed(codec, s({IAC, DO, NAWS}));
    EXPECT_EQ(r.reply, s({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 100, 0, 40, IAC, SE}));
    // A 255 in the size is doubled inside the subnegotiation.
    EXPECT_EQ(codec.resized(255, 50), s({IAC, SB, NAWS, 0, IAC, IAC, 0, 50, IAC, SE}));
    // Once the server says DONT NAWS, resizes stop producing bytes again.
    feed(codec, s({IAC, DONT, NAWS}));
    EXPECT_EQ(codec.resized(90, 30), "");
}

TEST(TelnetCodec, EchoFollowsTheServer) {
    TelnetCodec codec("h:23", 80, 24);
    EXPECT_FALSE(codec.server_echoes());
    feed(codec, s({IAC, WILL, ECHO}));
    EXPECT_TRUE(codec.server_echoes());
    feed(codec, s({IAC, WONT, ECHO}));
    EXPECT_FALSE(codec.server_echoes());
}

TEST(TelnetCodec, EndsInPlainSentences) {
    TelnetCodec codec("switch:23", 80, 24);
    // An errno of 0 means the server closed the connection. A nonzero errno is worded as a lost
    // connection with the system's message.
    EXPECT_EQ(codec.end_reason(0), "The telnet server switch:23 closed the connection.");
    EXPECT_EQ(codec.end_reason(ECONNRESET),
              "The connection to the telnet server switch:23 was lost: Connection reset by peer (os error 104).");
}

}  // namespace
}  // namespace k5
