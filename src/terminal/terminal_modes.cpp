/*
 * A small state machine reads escape sequences byte by byte, keeping its state across scan calls
 * so a sequence split over two writes is still read whole. Each finished CSI goes to finish_csi,
 * which updates the tracked modes or reports an event, with DEC private modes passed on to
 * set_private. replay turns the stored fields back into sequences.
 */
#include "terminal/terminal_modes.hpp"

#include <charconv>
#include <vector>

namespace k5 {

namespace {

// Splits on both ; and : into integers; a field from_chars cannot read, empty or too large, stays
// 0, so "1;;5" gives 1, 0, 5 and an empty string gives a single 0.
std::vector<int> numbers(const std::string& params) {
    std::vector<int> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = params.find_first_of(";:", start);
        if (end == std::string::npos) end = params.size();
        int value = 0;
        std::from_chars(params.data() + start, params.data() + end, value);
        out.push_back(value);
        if (end == params.size()) return out;
        start = end + 1;
    }
}

// Mode 2004 on, for example, appends ESC [ ? 2004 h.
void set_mode(std::string& out, int mode, bool on) { out += "\x1b[?" + std::to_string(mode) + (on ? "h" : "l"); }

}  // namespace

// Returns as soon as a sequence yields an event, its length running through the final byte, so the
// caller can act between sequences and scan the rest from there.
TerminalModes::Step TerminalModes::scan(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\x18' || c == '\x1a') {  // CAN and SUB abort a sequence
            state_ = State::Ground;
            continue;
        }
        switch (state_) {
            case State::Ground:
                if (c == '\x1b') state_ = State::Escape;
                break;
            case State::Escape:
                // Any byte not handled below just ends the escape.
                state_ = State::Ground;
                if (c == '[') {
                    state_ = State::Csi;
                    // A new CSI starts with empty parameters, no marker and no intermediate,
                    // whatever the last one left.
                    params_.clear();
                    marker_ = 0;
                    intermediate_ = false;
                } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                    // OSC, DCS, APC, PM and SOS strings are skipped whole, so nothing inside them
                    // is read as a sequence.
                    state_ = State::String;
                } else if (c == '=' || c == '>') {
                    app_keypad_ = c == '=';
                } else if (c == 'c') {
                    reset();
                    // The modes are already back at their start values when the event is reported.
                    return {i + 1, Event::Reset};
                } else if (c == '\x1b') {
                    state_ = State::Escape;
                }
                break;
            case State::Csi:
                if (c >= '0' && c <= ';') {
                    // Digits, colon and semicolon; past 64 characters the rest are dropped.
                    if (params_.size() < 64) params_ += c;
                } else if (c >= '<' && c <= '?') {
                    // Only the last marker byte is kept.
                    marker_ = c;
                } else if (c >= ' ' && c <= '/') {
                    intermediate_ = true;
                } else if (c >= '@' && c <= '~') {
                    state_ = State::Ground;
                    // A CSI without an event lets the loop go on to the next byte.
                    if (Event e = finish_csi(c); e != Event::None) return {i + 1, e};
                } else if (c == '\x1b') {
                    state_ = State::Escape;
                }
                break;
            case State::String:
                if (c == '\x07') state_ = State::Ground;
                if (c == '\x1b') state_ = State::StringEscape;
                break;
            case State::StringEscape:
                // ESC backslash ends the string, a further ESC still waits for the backslash, and
                // anything else belongs to the string.
                state_ = c == '\\' ? State::Ground : c == '\x1b' ? State::StringEscape : State::String;
                break;
        }
    }
    return {bytes.size(), Event::None};
}

TerminalModes::Event TerminalModes::finish_csi(char final) {
    // Every CSI with an intermediate byte is ignored, except a bare DECSTR.
    if (intermediate_) {
        if (final == 'p' && params_.empty() && marker_ == 0) {  // DECSTR, a soft reset
            // Unlike reset(), this keeps the mouse, paste and focus modes and the alternate
            // screen.
            app_cursor_ = origin_ = app_keypad_ = insert_ = false;
            autowrap_ = true;
            top_ = bottom_ = 0;
        }
        return Event::None;
    }
    auto args = numbers(params_);
    // Every listed mode is applied; if several give events, the last one is the one reported.
    if (marker_ == '?' && (final == 'h' || final == 'l')) {
        Event event = Event::None;
        for (int mode : args)
            if (Event e = set_private(mode, final == 'h'); e != Event::None) event = e;
        return event;
    }
    // Any other marker, such as > or <, sets nothing tracked here.
    if (marker_ != 0) return Event::None;
    if (final == 's') return Event::SaveCursor;
    if (final == 'u') return Event::RestoreCursor;
    if (final == 'h' || final == 'l') {
        for (int mode : args) {
            if (mode == 4) insert_ = final == 'h';
            if (mode == 20) newline_ = final == 'h';
        }
    } else if (final == 'r') {
        // A missing parameter reads as 0, so CSI r alone clears the region.
        top_ = args.size() > 0 ? args[0] : 0;
        bottom_ = args.size() > 1 ? args[1] : 0;
    } else if (final == 'J' && args.size() == 1 && args[0] == 3) {
        return Event::ClearScrollback;
    }
    return Event::None;
}

TerminalModes::Event TerminalModes::set_private(int mode, bool on) {
    switch (mode) {
        case 1:
            app_cursor_ = on;
            break;
        case 6:
            origin_ = on;
            break;
        case 7:
            autowrap_ = on;
            break;
        case 1004:
            focus_events_ = on;
            break;
        case 2004:
            bracketed_paste_ = on;
            break;
        case 9:
        case 1000:
        case 1002:
        case 1003:
            if (on)
                mouse_ = mode;
            else if (mouse_ == mode)
                mouse_ = 0;
            break;
        case 1005:
        case 1006:
        case 1015:
            if (on)
                mouse_encoding_ = mode;
            else if (mouse_encoding_ == mode)
                mouse_encoding_ = 0;
            break;
        case 47:
        case 1047:
        case 1049: {
            // Leaving clears alt_screen_ whichever mode entered it; only mode 47 reports an event,
            // and only when the state changes.
            bool was_on = alt_screen_ != 0;
            if (on && !was_on) alt_screen_ = mode;
            if (!on) alt_screen_ = 0;
            if (mode == 47 && on != was_on) return on ? Event::EnterAltScreen47 : Event::LeaveAltScreen47;
            break;
        }
        case 5:   // the whole screen in reverse video
        case 69:  // left and right margins (libvterm 0.1.4 also crashes on them after a resize)
            return on ? Event::ForeignMode : Event::None;
        default:
            break;
    }
    return Event::None;
}

// newline_ and the parser's state are left as they are.
void TerminalModes::reset() {
    app_cursor_ = origin_ = app_keypad_ = bracketed_paste_ = focus_events_ = insert_ = false;
    autowrap_ = true;
    mouse_ = mouse_encoding_ = 0;
    top_ = bottom_ = 0;
    alt_screen_ = 0;
}

// Emits only what differs from the start values, so a terminal with no modes changed gives an
// empty string.
std::string TerminalModes::replay() const {
    std::string out;
    if (top_ != 0 || bottom_ != 0)
        out += "\x1b[" + std::to_string(top_) + ";" + (bottom_ ? std::to_string(bottom_) : "") + "r";
    if (app_cursor_) set_mode(out, 1, true);
    if (!autowrap_) set_mode(out, 7, false);
    if (focus_events_) set_mode(out, 1004, true);
    if (bracketed_paste_) set_mode(out, 2004, true);
    if (mouse_) set_mode(out, mouse_, true);
    if (mouse_encoding_) set_mode(out, mouse_encoding_, true);
    if (app_keypad_) out += "\x1b=";
    if (insert_) out += "\x1b[4h";
    // Sent only when off, because the page's terminal starts with new lines on.
    if (!newline_) out += "\x1b[20l";
    return out;
}

}  // namespace k5
