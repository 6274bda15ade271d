#pragma once
// The opening of a SOCKS client's conversation (SOCKS5 without authentication, SOCKS4 and 4a), read from
// the bytes as they arrive and answered in the client's own version. Only CONNECT is served; the target
// stays a name when the client gave one, so that the server resolves it. Pure: no sockets here.
#include <cstdint>
#include <string>
#include <vector>

namespace k5 {

struct SocksTarget {
    std::string host;  // a name, a dotted IPv4 or a bare IPv6 address
    std::uint16_t port = 0;
};

class SocksRequest {
public:
    // What the bytes read so far call for.
    enum class Step {
        More,     // wait for more bytes
        Answer,   // send answer() and wait for more (the SOCKS5 method choice)
        Connect,  // target() is known; answer with granted() or refused()
        Refuse,   // send answer() and close
    };

    // Takes what it understands from the front of `in`; bytes past a complete request stay there (a client
    // may send its first data without waiting for the grant).
    Step consume(std::vector<std::uint8_t>& in);
    const std::vector<std::uint8_t>& answer() const { return answer_; }
    const SocksTarget& target() const { return target_; }

    // The answers to a CONNECT: granted, or refused because the server would not open the way
    // (`prohibited`: its rules forbid it) or could not reach the target.
    std::vector<std::uint8_t> granted() const;
    std::vector<std::uint8_t> refused(bool prohibited) const;

private:
    enum class Phase { Start, Socks5Request, Done };
    Step refuse(std::vector<std::uint8_t> answer);
    Step socks4(std::vector<std::uint8_t>& in);
    Step socks5_methods(std::vector<std::uint8_t>& in);
    Step socks5_request(std::vector<std::uint8_t>& in);
    std::vector<std::uint8_t> socks5_reply(std::uint8_t code) const;

    Phase phase_ = Phase::Start;
    int version_ = 0;
    std::vector<std::uint8_t> answer_;
    SocksTarget target_;
};

}  // namespace k5
