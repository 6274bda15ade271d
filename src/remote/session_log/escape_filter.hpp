#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace k5 {

// Terminal output split into what a log keeps: text, the control characters, and the parameters of the
// control sequences (CSI) that move the cursor or erase; every other escape (OSC, DCS, character sets, ...)
// is dropped. It keeps its state between chunks, so a sequence split across two reads is handled whole.
// Bytes are passed through as they are (UTF-8 stays UTF-8).
class EscapeFilter {
public:
    struct Handler {
        virtual ~Handler() = default;
        // A byte of text: printable ASCII, a tab or a byte of a UTF-8 character.
        virtual void text(std::uint8_t byte) = 0;
        // A control character other than tab: line feed, carriage return, backspace, ...
        virtual void control(std::uint8_t byte) = 0;
        // "ESC [ params final"; `params` holds what came between (at most kMaxParams bytes).
        virtual void csi(std::string_view params, char final) = 0;
    };
    static constexpr std::size_t kMaxParams = 32;

    void feed(std::span<const std::uint8_t> bytes, Handler& handler);
    // The plain text of `bytes` appended to `out`: line feeds and tabs kept, other controls and every
    // sequence dropped ("\r\n" becomes "\n").
    void feed(std::span<const std::uint8_t> bytes, std::string& out);

private:
    enum class State { Text, Escape, Csi, String, StringEscape, Charset };
    State state_ = State::Text;
    std::string params_;
};

}  // namespace k5
