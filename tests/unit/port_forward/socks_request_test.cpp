// The SOCKS request reader over every form a client may send, whole or a byte at a time, and what it
// answers to requests it cannot serve.
#include "remote/port_forward/socks_request.hpp"

#include <gtest/gtest.h>

namespace k5 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Step = SocksRequest::Step;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes text(const std::string& s, bool nul = false) {
    Bytes b(s.begin(), s.end());
    if (nul) b.push_back(0);
    return b;
}

// The SOCKS5 greeting used by most cases: version 5, one method offered, method 0 (no
// authentication).
const Bytes kGreeting = {5, 1, 0};
// Each success reply carries an all-zero bound address and port, so a test can compare the whole
// reply byte for byte; the SOCKS5 one uses the IPv4 address type with four zero address bytes and
// two zero port bytes.
const Bytes kSocks5Granted = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
const Bytes kSocks4Granted = {0, 0x5A, 0, 0, 0, 0, 0, 0};
const Bytes kSocks4Rejected = {0, 0x5B, 0, 0, 0, 0, 0, 0};

// Only the reply code differs between SOCKS5 refusals, so the cases give just that code.
Bytes socks5_reply(std::uint8_t code) { return {5, code, 0, 1, 0, 0, 0, 0, 0, 0}; }

// Feeds `in` in pieces of `piece` bytes, answering Answer steps as a client would; the final step.
Step feed(SocksRequest& r, const Bytes& in, std::size_t piece, Bytes& answers, Bytes& rest) {
    Bytes buffer;
    Step step = Step::More;
    // The last piece may be shorter: with 10 bytes and pieces of 4, the slices are 0–4, 4–8 and
    // 8–10, clamped by std::min.
    for (std::size_t at = 0; at < in.size(); at += piece) {
        buffer.insert(buffer.end(), in.begin() + at, in.begin() + std::min(in.size(), at + piece));
        // One piece can hold both the greeting and the request, so consume runs again after each
        // Answer until it reports something else. For example, the whole "socks5 ipv4" input
        // yields Answer with {5, 0}, then Connect, from a single piece.
        for (;;) {
            step = r.consume(buffer);
            if (step != Step::Answer) break;
            answers.insert(answers.end(), r.answer().begin(), r.answer().end());
        }
        // Stops feeding at the first Connect or Refuse, so bytes after that point are never
        // appended to the buffer.
        if (step != Step::More) break;
    }
    // A refusal's answer is collected here, after the loop, while a Connect's grant is left for
    // the caller to read through granted().
    if (step == Step::Refuse) answers.insert(answers.end(), r.answer().begin(), r.answer().end());
    rest = buffer;
    return step;
}

TEST(SocksRequest, ReadsEveryConnectFormWholeAndByteByByte) {
    struct Case {
        const char* name;
        Bytes in;
        std::string host;
        std::uint16_t port;
        Bytes answers;  // before the connect
        Bytes granted;
    };
    const Bytes v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::vector<Case> cases = {
        {"socks5 ipv4",
         cat({kGreeting, {5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}}),
         "127.0.0.1",
         8080,
         {5, 0},
         kSocks5Granted},
        {"socks5 name",
         cat({{5, 2, 2, 0}, {5, 1, 0, 3, 11}, text("example.org"), {0, 80}}),
         "example.org",
         80,
         {5, 0},
         kSocks5Granted},
        {"socks5 ipv6", cat({kGreeting, {5, 1, 0, 4}, v6, {1, 0xBB}}), "2001:db8::1", 443, {5, 0}, kSocks5Granted},
        {"socks4", cat({{4, 1, 0, 22, 10, 1, 2, 3}, text("me", true)}), "10.1.2.3", 22, {}, kSocks4Granted},
        {"socks4a",
         cat({{4, 1, 0x01, 0xBB, 0, 0, 0, 9}, text("", true), text("intranet.local", true)}),
         "intranet.local",
         443,
         {},
         kSocks4Granted},
    };
    for (const auto& c : cases) {
        Bytes in = cat({c.in, text("GET /")});  // data sent before the grant stays for the channel
        // Each case runs twice: once in a single piece, then one byte at a time.
        for (std::size_t piece : {in.size(), std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            SocksRequest r;
            Bytes answers, rest;
            ASSERT_EQ(feed(r, in, piece, answers, rest), Step::Connect);
            EXPECT_EQ(r.target().host, c.host);
            EXPECT_EQ(r.target().port, c.port);
            EXPECT_EQ(answers, c.answers);
            EXPECT_EQ(r.granted(), c.granted);
            // With one-byte pieces, feed stops at Connect before "GET /" is appended, so rest is
            // only checked when the input arrived whole.
            if (piece > 1) {
                EXPECT_EQ(rest, text("GET /"));
            }
        }
    }
}

TEST(SocksRequest, RefusesWhatItCannotServeWithTheProtocolsAnswer) {
    struct Case {
        const char* name;
        Bytes in;
        Bytes answers;
    };
    // "Not socks" gets no answer at all. SOCKS5 requests are answered {5, 0} for the greeting
    // before the request is refused. Each endless case holds 300 bytes with no terminator and must
    // be refused rather than left at More.
    const std::vector<Case> cases = {
        {"not socks", text("GET / HTTP/1.1\r\n"), {}},
        {"socks5 without the no-auth method", {5, 1, 2}, {5, 0xFF}},
        {"socks5 with no methods", {5, 0}, {5, 0xFF}},
        {"socks5 bind", cat({kGreeting, {5, 2, 0, 1, 127, 0, 0, 1, 0, 80}}), cat({{5, 0}, socks5_reply(7)})},
        {"socks5 udp associate", cat({kGreeting, {5, 3, 0, 1, 0, 0, 0, 0, 0, 0}}), cat({{5, 0}, socks5_reply(7)})},
        {"socks5 unknown address type", cat({kGreeting, {5, 1, 0, 9, 1, 2}}), cat({{5, 0}, socks5_reply(8)})},
        {"socks5 wrong version in request", cat({kGreeting, {4, 1, 0, 1}}), cat({{5, 0}, socks5_reply(1)})},
        {"socks5 empty name", cat({kGreeting, {5, 1, 0, 3, 0, 0, 80}}), cat({{5, 0}, socks5_reply(4)})},
        {"socks5 name with a newline", cat({kGreeting, {5, 1, 0, 3, 3, 'a', '\n', 'b', 0, 80}}),
         cat({{5, 0}, socks5_reply(4)})},
        {"socks4 bind", {4, 2, 0, 80, 127, 0, 0, 1, 0}, kSocks4Rejected},
        {"socks4 endless user id", cat({{4, 1, 0, 80, 127, 0, 0, 1}, Bytes(300, 'u')}), kSocks4Rejected},
        {"socks4a endless name", cat({{4, 1, 0, 80, 0, 0, 0, 1, 0}, Bytes(300, 'n')}), kSocks4Rejected},
        {"socks4a empty name", {4, 1, 0, 80, 0, 0, 0, 1, 0, 0}, kSocks4Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocksRequest r;
        Bytes answers, rest;
        // Fed whole, so each case ends in a single Refuse step.
        EXPECT_EQ(feed(r, c.in, c.in.size(), answers, rest), Step::Refuse);
        EXPECT_EQ(answers, c.answers);
    }
}

TEST(SocksRequest, EveryTruncationAsksForMoreAndNothingElse) {
    const Bytes whole = cat({kGreeting, {5, 1, 0, 3, 4}, text("host"), {0, 80}});
    // Cuts the request after each length from 1 to size − 1. The prefixes from length 3 on include
    // a complete greeting, so answers may gather, but the final step must still be More.
    for (std::size_t n = 1; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        SocksRequest r;
        Bytes answers, rest;
        Step step = feed(r, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), n, answers, rest);
        EXPECT_EQ(step, Step::More);
    }
}

TEST(SocksRequest, ARefusedConnectIsAnsweredInTheClientsVersion) {
    SocksRequest v5, v4;
    // Both readers share a and rest; the answers they gather are not checked here.
    Bytes in5 = cat({kGreeting, {5, 1, 0, 1, 127, 0, 0, 1, 0, 80}}), in4 = {4, 1, 0, 80, 127, 0, 0, 1, 0}, a, rest;
    ASSERT_EQ(feed(v5, in5, in5.size(), a, rest), Step::Connect);
    ASSERT_EQ(feed(v4, in4, in4.size(), a, rest), Step::Connect);
    // The flag picks the SOCKS5 reply code: true gives 2, false gives 4. The SOCKS4 reader answers
    // 0x5B.
    EXPECT_EQ(v5.refused(true), socks5_reply(2));
    EXPECT_EQ(v5.refused(false), socks5_reply(4));
    EXPECT_EQ(v4.refused(true), kSocks4Rejected);
}

}  // namespace
}  // namespace k5
