/*
 * Parses the opening of a SOCKS conversation from bytes as they arrive. consume() dispatches on
 * the phase: at Start the first byte selects SOCKS4/4a or SOCKS5, SOCKS5 passes through the method
 * exchange into Socks5Request, and a finished or refused request moves to Done, where later calls
 * only return More. Each parser returns More until its whole message is present and erases only
 * the bytes of a finished message, so early data behind it stays in the caller's buffer. version_,
 * set from the first byte, chooses the reply format of granted() and refused().
 */
#include "remote/port_forward/socks_request.hpp"

#include <arpa/inet.h>

#include <algorithm>

namespace k5 {

namespace {

// SOCKS5 reply codes.
constexpr std::uint8_t kGeneralFailure = 0x01;
constexpr std::uint8_t kNotAllowed = 0x02;
constexpr std::uint8_t kHostUnreachable = 0x04;
constexpr std::uint8_t kCommandNotSupported = 0x07;
constexpr std::uint8_t kAddressNotSupported = 0x08;
// SOCKS4 reply codes.
constexpr std::uint8_t kSocks4Granted = 0x5A;
constexpr std::uint8_t kSocks4Rejected = 0x5B;

constexpr std::uint8_t kConnect = 0x01;
constexpr std::size_t kMaxField = 255;  // a SOCKS4 user id or 4a name, as long as a SOCKS5 name may be

std::uint16_t port_at(const std::vector<std::uint8_t>& in, std::size_t at) {
    // Reads a big-endian port: bytes 0x1F 0x90 give 8080.
    return static_cast<std::uint16_t>((in[at] << 8) | in[at + 1]);
}

std::string address_text(int family, const std::uint8_t* bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family, bytes, text, sizeof text);
    return text;
}

// The server resolves the name as it is; one with control bytes in it is no name.
bool plausible_name(const std::string& name) {
    // Bytes at or above 0x80 pass this check, because of the unsigned cast; only empty names and
    // those with control bytes fail.
    return !name.empty() && std::none_of(name.begin(), name.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Where the NUL ending a field at `from` is, or `in.size()` when it has not arrived yet.
std::size_t field_end(const std::vector<std::uint8_t>& in, std::size_t from) {
    // A missing NUL yields in.size(), which the callers treat both as the field's length so far
    // and as "wait for more".
    return static_cast<std::size_t>(std::find(in.begin() + static_cast<std::ptrdiff_t>(from), in.end(), 0) -
                                    in.begin());
}

// A SOCKS4 reply is version byte 0, the code, then a zeroed port and address.
std::vector<std::uint8_t> socks4_reply(std::uint8_t code) { return {0x00, code, 0, 0, 0, 0, 0, 0}; }

}  // namespace

SocksRequest::Step SocksRequest::consume(std::vector<std::uint8_t>& in) {
    // answer_ carries content only for Answer and Refuse steps; after More or Connect it stays
    // empty.
    answer_.clear();
    // This check guards the parsers below, which read in[0] without checking the size themselves.
    if (in.empty()) return Step::More;
    switch (phase_) {
        case Phase::Start:
            if (in[0] == 4) return socks4(in);
            if (in[0] == 5) return socks5_methods(in);
            return refuse({});  // not SOCKS: nothing it would understand
        case Phase::Socks5Request:
            return socks5_request(in);
        case Phase::Done:
            break;
    }
    return Step::More;
}

SocksRequest::Step SocksRequest::refuse(std::vector<std::uint8_t> answer) {
    phase_ = Phase::Done;
    answer_ = std::move(answer);
    return Step::Refuse;
}

SocksRequest::Step SocksRequest::socks4(std::vector<std::uint8_t>& in) {
    version_ = 4;
    // The command is checked as soon as byte 1 arrives, so a non-CONNECT request is refused before
    // the rest of it arrives.
    if (in.size() >= 2 && in[1] != kConnect) return refuse(socks4_reply(kSocks4Rejected));
    // 9 bytes: the 8-byte header plus at least the user id's first byte or its NUL.
    if (in.size() < 9) return Step::More;
    std::size_t user_end = field_end(in, 8);
    // Also rejects a user id that has not yet ended: 300 bytes after the header with no NUL gives
    // 300 > 255, so the request is refused.
    if (user_end - 8 > kMaxField) return refuse(socks4_reply(kSocks4Rejected));
    if (user_end == in.size()) return Step::More;
    std::size_t end = user_end + 1;
    // 0.0.0.x with x > 0: the 4a form, with the name after the user id.
    bool named = in[4] == 0 && in[5] == 0 && in[6] == 0 && in[7] != 0;
    if (named) {
        std::size_t name_end = field_end(in, end);
        if (name_end - end > kMaxField) return refuse(socks4_reply(kSocks4Rejected));
        if (name_end == in.size()) return Step::More;
        target_.host.assign(in.begin() + static_cast<std::ptrdiff_t>(end),
                            in.begin() + static_cast<std::ptrdiff_t>(name_end));
        if (!plausible_name(target_.host)) return refuse(socks4_reply(kSocks4Rejected));
        end = name_end + 1;
    } else {
        target_.host = address_text(AF_INET, &in[4]);
    }
    target_.port = port_at(in, 2);
    // Erases through the last NUL, leaving any data the client sent ahead of the grant.
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(end));
    phase_ = Phase::Done;
    return Step::Connect;
}

SocksRequest::Step SocksRequest::socks5_methods(std::vector<std::uint8_t>& in) {
    version_ = 5;
    // The message needs 2 bytes plus one byte per method; 05 01 00 is complete at 3 bytes.
    if (in.size() < 2 || in.size() < 2u + in[1]) return Step::More;
    auto methods = in.begin() + 2;
    auto end = methods + in[1];
    bool no_auth = std::find(methods, end, 0x00) != end;
    // The method list is consumed even when the exchange is refused.
    in.erase(in.begin(), end);
    if (!no_auth) return refuse({0x05, 0xFF});  // only the method without authentication is offered
    phase_ = Phase::Socks5Request;
    answer_ = {0x05, 0x00};
    return Step::Answer;
}

SocksRequest::Step SocksRequest::socks5_request(std::vector<std::uint8_t>& in) {
    // Byte 0 is present, because consume() returns More on an empty buffer.
    if (in[0] != 5) return refuse(socks5_reply(kGeneralFailure));
    if (in.size() >= 2 && in[1] != kConnect) return refuse(socks5_reply(kCommandNotSupported));
    if (in.size() < 5) return Step::More;
    std::size_t need = 0;
    // Byte 3 is the address type. A name carries its length in byte 4, so an 11-byte name needs 4
    // + 1 + 11 + 2 = 18 bytes.
    switch (in[3]) {
        case 0x01:
            need = 4 + 4 + 2;
            break;
        case 0x03:
            need = 4 + 1 + in[4] + 2;
            break;
        case 0x04:
            need = 4 + 16 + 2;
            break;
        default:
            return refuse(socks5_reply(kAddressNotSupported));
    }
    if (in.size() < need) return Step::More;
    if (in[3] == 0x01) {
        target_.host = address_text(AF_INET, &in[4]);
    } else if (in[3] == 0x04) {
        target_.host = address_text(AF_INET6, &in[4]);
    } else {
        target_.host.assign(in.begin() + 5, in.begin() + 5 + in[4]);
        if (!plausible_name(target_.host)) return refuse(socks5_reply(kHostUnreachable));
    }
    // The port is always the last two bytes of the message, whatever the address type.
    target_.port = port_at(in, need - 2);
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(need));
    phase_ = Phase::Done;
    return Step::Connect;
}

std::vector<std::uint8_t> SocksRequest::socks5_reply(std::uint8_t code) const {
    return {0x05, code, 0x00, 0x01, 0, 0, 0, 0, 0, 0};  // bound address 0.0.0.0:0: the server's side is not ours
}

std::vector<std::uint8_t> SocksRequest::granted() const {
    // SOCKS4 gets its own grant; SOCKS5 gets reply code 0.
    return version_ == 4 ? socks4_reply(kSocks4Granted) : socks5_reply(0x00);
}

std::vector<std::uint8_t> SocksRequest::refused(bool prohibited) const {
    if (version_ == 4) return socks4_reply(kSocks4Rejected);
    return socks5_reply(prohibited ? kNotAllowed : kHostUnreachable);
}

}  // namespace k5
