/*
 * Reads one server reply, multi-line replies included, from the control connection. It also turns
 * a reply code outside the accepted set into an "Invalid response" error.
 */
#include "remote/ftp/ftp_reply.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace k5::ftp {

namespace {
// A reply this long is no reply; the cap keeps a babbling server from filling memory.
constexpr std::size_t kMaxReplyBytes = 1 << 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

FtpReply read_reply(TcpStream& control) {
    std::string line;
    if (!control.read_line(line, kMaxReplyBytes)) throw connection_closed();
    if (line.size() < 5 || !is_digit(line[0]) || !is_digit(line[1]) || !is_digit(line[2]))
        throw FtpError(kInvalidSyntax);
    FtpReply reply;
    // The first three digits give the code: "226 Done" gives 226.
    reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    const std::string last_prefix = line.substr(0, 3) + " ";
    reply.text = line;
    // A multi-line reply such as "211-Features" … "211 End" continues until a line starts with the
    // code and a space. A single-line reply skips this loop.
    while (line.compare(0, last_prefix.size(), last_prefix) != 0) {
        // The allowance shrinks by what is already held, so the whole reply, not each line, stays
        // within kMaxReplyBytes.
        if (!control.read_line(line, kMaxReplyBytes - reply.text.size())) throw connection_closed();
        reply.text += line;
    }
    return reply;
}

FtpError unexpected_reply(const FtpReply& reply) {
    return FtpError("Invalid response: [" + std::to_string(reply.code) + "] " +
                    (is_valid_utf8(reply.text) ? reply.text : std::string()));
}

const FtpReply& expect_code(const FtpReply& reply, std::initializer_list<int> accepted) {
    if (std::find(accepted.begin(), accepted.end(), reply.code) == accepted.end()) throw unexpected_reply(reply);
    return reply;
}

}  // namespace k5::ftp
