#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace k5 {

// What a console session speaks on its line: a telnet connection negotiates and escapes, a serial line passes
// bytes as they are. Called from the session's thread only; never waits.
class ConsoleCodec {
public:
    virtual ~ConsoleCodec() = default;
    // Bytes read from the line: what the terminal shows goes to `shown`, what must be answered to `reply`.
    virtual void received(std::span<const std::uint8_t> bytes, std::string& shown, std::string& reply) = 0;
    // What the user typed, as the line takes it.
    virtual std::string typed(std::string_view text) = 0;
    // The terminal's new size, told to the peer when it asked to know it; empty otherwise.
    virtual std::string resized(std::uint16_t cols, std::uint16_t rows) = 0;
    // The sentence the session ends with: `err` 0 when the peer closed the line, else the read's errno.
    virtual std::string end_reason(int err) const = 0;
};

}  // namespace k5
