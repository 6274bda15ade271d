#include "remote/session_log/escape_filter.hpp"

namespace k5 {

void EscapeFilter::feed(std::span<const std::uint8_t> bytes, std::string& out) {
    for (std::uint8_t b : bytes) {
        switch (state_) {
            case State::Text:
                if (b == 0x1b)
                    state_ = State::Escape;
                else if (b == '\n' || b == '\t' || b >= 0x20) {
                    if (b != 0x7f) out.push_back(static_cast<char>(b));
                }
                break;
            case State::Escape:
                if (b == '[') state_ = State::Csi;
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
                if (b >= 0x40 && b <= 0x7e)
                    state_ = State::Text;
                else if (b == 0x1b)
                    state_ = State::Escape;
                break;
            case State::String:
                if (b == 0x07)
                    state_ = State::Text;
                else if (b == 0x1b)
                    state_ = State::StringEscape;
                break;
            case State::StringEscape:
                state_ = b == '\\' ? State::Text : (b == 0x1b ? State::StringEscape : State::String);
                break;
            case State::Charset:
                state_ = State::Text;
                break;
        }
    }
}

}  // namespace k5
