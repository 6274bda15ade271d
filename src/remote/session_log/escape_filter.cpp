/*
 * A byte-at-a-time state machine that sorts terminal output into text, control and CSI calls on a
 * Handler. The current state and the CSI bytes gathered so far live in the object, so one filter
 * must see a stream's chunks in order. The string overload runs the same machine with a handler
 * that keeps only text and line feeds.
 */
#include "remote/session_log/escape_filter.hpp"

namespace k5 {

void EscapeFilter::feed(std::span<const std::uint8_t> bytes, Handler& handler) {
    for (std::uint8_t b : bytes) {
        switch (state_) {
            case State::Text:
                if (b == 0x1b)
                    state_ = State::Escape;
                else if (b == '\t' || (b >= 0x20 && b != 0x7f))
                    handler.text(b);
                else if (b != 0x7f)
                    handler.control(b);
                break;
            // Any byte not matched below ends a two-byte escape and is itself dropped; a second
            // ESC starts the escape over.
            case State::Escape:
                if (b == '[') {
                    state_ = State::Csi;
                    params_.clear();
                }
                // OSC, DCS, SOS, PM and APC run until the string terminator (or BEL for OSC).
                else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')
                    state_ = State::String;
                // Character set designations take one more byte.
                else if (b == '(' || b == ')' || b == '*' || b == '+' || b == '#' || b == '%')
                    state_ = State::Charset;
                else
                    state_ = b == 0x1b ? State::Escape : State::Text;
                break;
            case State::Csi:
                // Parameters and intermediates run from 0x20 to 0x3f; the final byte ends it.
                if (b >= 0x40 && b <= 0x7e) {
                    state_ = State::Text;
                    handler.csi(params_, static_cast<char>(b));
                } else if (b == 0x1b) {
                    // An ESC inside a CSI abandons it without calling csi.
                    state_ = State::Escape;
                } else if (params_.size() < kMaxParams) {
                    params_.push_back(static_cast<char>(b));
                }
                break;
            case State::String:
                // BEL ends any string here, not only OSC.
                if (b == 0x07)
                    state_ = State::Text;
                else if (b == 0x1b)
                    state_ = State::StringEscape;
                break;
            case State::StringEscape:
                // Only ESC followed by a backslash ends the string; ESC ESC waits for the next
                // byte, and anything else goes back into the string body.
                state_ = b == '\\' ? State::Text : (b == 0x1b ? State::StringEscape : State::String);
                break;
            case State::Charset:
                // The byte after the designator is swallowed, whatever it is.
                state_ = State::Text;
                break;
        }
    }
}

namespace {

struct PlainText : EscapeFilter::Handler {
    std::string& out;
    explicit PlainText(std::string& o) : out(o) {}
    void text(std::uint8_t byte) override { out.push_back(static_cast<char>(byte)); }
    void control(std::uint8_t byte) override {
        // Carriage returns and other controls are dropped, which is how "\r\n" comes out as one
        // "\n".
        if (byte == '\n') out.push_back('\n');
    }
    void csi(std::string_view, char) override {}
};

}  // namespace

void EscapeFilter::feed(std::span<const std::uint8_t> bytes, std::string& out) {
    PlainText plain(out);
    feed(bytes, plain);
}

}  // namespace k5
