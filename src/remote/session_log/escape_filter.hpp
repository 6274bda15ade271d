#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace k5 {

// Terminal output as plain text: control sequences (CSI, OSC, DCS and the other escapes) and control
// characters other than line feed and tab are dropped, "\r\n" becomes "\n". It keeps its state between
// chunks, so a sequence split across two reads is removed whole. Bytes are passed through as they are
// (UTF-8 stays UTF-8).
class EscapeFilter {
public:
    // Appends the plain text of `bytes` to `out`.
    void feed(std::span<const std::uint8_t> bytes, std::string& out);

private:
    enum class State { Text, Escape, Csi, String, StringEscape, Charset };
    State state_ = State::Text;
};

}  // namespace k5
