#include "terminal/terminal_screen.hpp"

#include <algorithm>
#include <stdexcept>

#include "terminal/line_encoder.hpp"

namespace k5 {

namespace {

// The page's terminal turns each line feed into a new line; so does the core's.
constexpr std::string_view kNewLineMode = "\x1b[20h";
constexpr std::string_view kReset = "\x1b\x63";       // RIS
constexpr std::string_view kSaveCursor = "u\0337";    // a final libvterm ignores, then ESC 7
constexpr std::string_view kRestoreCursor = "\0338";  // ESC 8
// Modes xterm.js does not have: the page's terminal ignores them, so must the core's.
constexpr std::string_view kForeignModesOff = "\x1b[?5l\x1b[?69l";
constexpr std::string_view kAfterReset = "\x1b[?1047l\x1b\x63\x1b[20h";

void append_cup(std::string& out, int row, int col) {
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

void append_lines(std::string& out, const auto& lines, bool& first) {
    for (const auto& line : lines) {
        if (!first && !line.joined) out += "\r\n";
        first = false;
        out += line.text;
    }
}

}  // namespace

const VTermStateCallbacks TerminalScreen::kCallbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = [](VTermGlyphInfo* info, VTermPos pos, void* self) {
        static_cast<TerminalScreen*>(self)->cells_.put(*info, pos);
        return 1;
    };
    c.movecursor = [](VTermPos pos, VTermPos, int, void* self) {
        static_cast<TerminalScreen*>(self)->cells_.move_cursor(pos);
        return 1;
    };
    c.scrollrect = [](VTermRect rect, int downward, int rightward, void* self) {
        static_cast<TerminalScreen*>(self)->cells_.scroll(rect, downward, rightward);
        return 1;
    };
    c.erase = [](VTermRect rect, int selective, void* self) {
        static_cast<TerminalScreen*>(self)->cells_.erase(rect, selective != 0);
        return 1;
    };
    c.setpenattr = [](VTermAttr attr, VTermValue* value, void* self) {
        static_cast<TerminalScreen*>(self)->cells_.set_pen(attr, *value);
        return 1;
    };
    c.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
        return static_cast<TerminalScreen*>(self)->set_prop(prop, *value);
    };
    c.resize = [](int rows, int cols, VTermPos* delta, void* self) {
        auto& t = *static_cast<TerminalScreen*>(self);
        VTermPos cursor;
        vterm_state_get_cursorpos(t.state_, &cursor);
        t.cells_.resize(rows, cols, cursor, *delta);
        return 1;
    };
    return c;
}();

TerminalScreen::TerminalScreen(int cols, int rows)
    : cols_(cols),
      rows_(rows),
      vt_(vterm_new(rows, cols)),
      state_(vt_ ? vterm_obtain_state(vt_) : nullptr),
      cells_(
          rows, cols, [this](ScreenCells::Line cells, bool continued) { push_line(cells, continued); },
          [this](std::vector<VTermScreenCell>& cells, bool& continued) { return pop_line(cells, continued); }) {
    if (!vt_) throw std::bad_alloc();
    vterm_set_utf8(vt_, 1);
    vterm_state_set_callbacks(state_, &kCallbacks, this);
    vterm_state_reset(state_, 1);
    vterm_input_write(vt_, kNewLineMode.data(), kNewLineMode.size());
}

TerminalScreen::~TerminalScreen() {
    vterm_free(vt_);
    if (decoder_) vterm_free(decoder_);
}

void TerminalScreen::write(std::string_view bytes) {
    // libvterm 0.1.4 crashes on a single write of some megabytes: it gets them in pieces.
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        std::string_view piece = bytes.substr(at, kPiece);
        vterm_input_write(vt_, piece.data(), piece.size());
    }
    // Answers to the program's queries are the visible terminal's to give; none pile up here.
    char sink[256];
    while (vterm_output_read(vt_, sink, sizeof sink) > 0) {
    }
}

void TerminalScreen::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        auto [length, event] = modes_.scan(bytes);
        using Event = TerminalModes::Event;
        if (event == Event::SaveCursor) {
            // libvterm reads CSI s as left and right margins and homes the cursor; xterm.js saves the cursor.
            // The sequence ends on a final libvterm ignores instead.
            write(bytes.substr(0, length - 1));
            write(kSaveCursor);
        } else {
            write(bytes.substr(0, length));
        }
        if (event == Event::RestoreCursor) write(kRestoreCursor);
        if (event == Event::ClearScrollback || event == Event::Reset) {
            scrollback_.clear();
            scrollback_bytes_ = 0;
        }
        // libvterm's reset leaves its alternate screen up, xterm.js's does not: back to the primary one,
        // reset again there, and new lines as the page's terminal makes them.
        if (event == Event::Reset) write(kAfterReset);
        if (event == Event::EnterAltScreen47 || event == Event::LeaveAltScreen47) {
            VTermValue on{.boolean = event == Event::EnterAltScreen47};
            vterm_state_set_termprop(state_, VTERM_PROP_ALTSCREEN, &on);
        }
        if (event == Event::ForeignMode) write(kForeignModesOff);
        bytes.remove_prefix(length);
    }
}

void TerminalScreen::resize(int cols, int rows) {
    cols = std::min(cols, kMaxCols);
    rows = std::min(rows, kMaxRows);
    if (cols <= 0 || rows <= 0 || (cols == cols_ && rows == rows_)) return;
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    if (modes_.has_region()) {
        // The region is the whole screen again, as in xterm.js; libvterm would keep a top below its new
        // bottom (and crash on the next scroll). Setting it sends the cursor home: it goes back.
        VTermPos cursor;
        vterm_state_get_cursorpos(state_, &cursor);
        std::string whole = "\x1b[r";
        append_cup(whole, cursor.row, cursor.col);
        write(whole);
    }
    modes_.resized();
    if (auto place = cells_.take_reflowed_cursor()) {
        // The lines were wrapped again: the cursor goes where its character went. A carriage return first
        // ends libvterm's wait at the old edge (it keeps one when the cursor does not move).
        std::string to = "\r";
        append_cup(to, place->pos.row, place->pos.col);
        if (place->waits && modes_.autowrap()) redraw_to_wait(to, place->pos);
        write(to);
    }
}

void TerminalScreen::redraw_to_wait(std::string& out, VTermPos cursor) const {
    // The character drawn again at the edge leaves the cursor waiting after it, then the pen is set back.
    encode_line(out, cells_.line(!cells_.alt(), cursor.row).subspan(static_cast<std::size_t>(cursor.col)));
    append_pen(out, pen());
}

void TerminalScreen::push_line(ScreenCells::Line cells, bool continued) {
    bool joined = continued && !scrollback_.empty() && runs_on(scrollback_.back().end, cells.size(), cells);
    // Encoded where the room is already made, then copied once at its size.
    encoded_.clear();
    std::size_t end = encode_line(encoded_, cells);
    scrollback_bytes_ += encoded_.size();
    scrollback_.push_back({encoded_, end, cells.size(), joined});
    if (scrollback_.size() > kScrollbackLines) {
        scrollback_bytes_ -= scrollback_.front().text.size();
        scrollback_.pop_front();
    }
}

bool TerminalScreen::pop_line(std::vector<VTermScreenCell>& cells, bool& continued) {
    if (scrollback_.empty()) return false;
    // At its own width at least: a narrower row would wrap it and keep only its end.
    cells.resize(std::max(cells.size(), scrollback_.back().width));
    int cols = static_cast<int>(cells.size());
    int decoded = std::max(cols, 2);  // libvterm crashes on a wide character in a row of one column
    if (!decoder_) {
        decoder_ = vterm_new(1, decoded);
        if (!decoder_) return false;
        vterm_set_utf8(decoder_, 1);
        vterm_screen_reset(vterm_obtain_screen(decoder_), 1);
    }
    vterm_set_size(decoder_, 1, decoded);
    std::string line = "\x1b[H\x1b[0m\x1b[2K" + scrollback_.back().text;
    vterm_input_write(decoder_, line.data(), line.size());
    VTermScreen* screen = vterm_obtain_screen(decoder_);
    for (int col = 0; col < cols; ++col) vterm_screen_get_cell(screen, {0, col}, &cells[col]);
    continued = scrollback_.back().joined;
    scrollback_bytes_ -= scrollback_.back().text.size();
    scrollback_.pop_back();
    return true;
}

int TerminalScreen::set_prop(VTermProp prop, const VTermValue& value) {
    switch (prop) {
        case VTERM_PROP_ALTSCREEN:
            if (value.boolean && !cells_.alt()) vterm_state_get_cursorpos(state_, &primary_cursor_);
            cells_.set_alt(value.boolean);
            break;
        case VTERM_PROP_CURSORVISIBLE:
            cursor_visible_ = value.boolean;
            break;
        case VTERM_PROP_CURSORBLINK:
            cursor_blink_ = value.boolean;
            break;
        case VTERM_PROP_CURSORSHAPE:
            cursor_shape_ = value.number;
            break;
        case VTERM_PROP_TITLE:
            title_.clear();
            for (const char* c = value.string; c && *c && title_.size() < 4096; ++c)
                if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f) title_ += *c;
            break;
        default:
            break;
    }
    return 1;
}

std::vector<TerminalScreen::DrawnLine> TerminalScreen::screen_lines(bool primary) const {
    std::vector<DrawnLine> lines(static_cast<std::size_t>(rows_));
    // The primary screen's first row may go on from the newest line of the scrollback.
    const DrawnLine* before = primary && !scrollback_.empty() ? &scrollback_.back() : nullptr;
    for (int row = 0; row < rows_; ++row) {
        ScreenCells::Line cells = cells_.line(primary, row);
        DrawnLine& line = lines[row];
        line.joined = before && cells_.continued(primary, row) && runs_on(before->end, cells.size(), cells);
        line.end = encode_line(line.text, cells);
        before = &line;
    }
    return lines;
}

VTermScreenCell TerminalScreen::pen() const {
    VTermState* state = state_;
    VTermScreenCell pen{};
    VTermValue v;
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v), pen.attrs.bold = v.boolean;
    vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v), pen.attrs.underline = v.number;
    vterm_state_get_penattr(state, VTERM_ATTR_ITALIC, &v), pen.attrs.italic = v.boolean;
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v), pen.attrs.blink = v.boolean;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v), pen.attrs.reverse = v.boolean;
    vterm_state_get_penattr(state, VTERM_ATTR_STRIKE, &v), pen.attrs.strike = v.boolean;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v), pen.fg = v.color;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v), pen.bg = v.color;
    return pen;
}

void TerminalScreen::append_pen_and_cursor(std::string& out) const {
    VTermPos cursor;
    vterm_state_get_cursorpos(state_, &cursor);
    int top = modes_.origin() ? std::max(modes_.top() - 1, 0) : 0;
    if (modes_.origin()) out += "\x1b[?6h";
    append_cup(out, cursor.row - top, cursor.col);
    // The cursor waits at the edge for the next character to wrap: so does the page's terminal's.
    if (modes_.autowrap() && cells_.waits_to_wrap(cursor))
        redraw_to_wait(out, cursor);
    else
        append_pen(out, pen());
    if (!cursor_visible_) out += "\x1b[?25l";
    if (cursor_shape_ != VTERM_PROP_CURSORSHAPE_BLOCK || !cursor_blink_) {
        int style = cursor_shape_ == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? 3
                    : cursor_shape_ == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? 5
                                                                       : 1;
        out += "\x1b[" + std::to_string(style + (cursor_blink_ ? 0 : 1)) + " q";
    }
}

std::string TerminalScreen::replay() const {
    std::string out(kReset);
    if (!title_.empty()) out += "\x1b]0;" + title_ + "\x07";
    bool first = true;
    append_lines(out, scrollback_, first);
    if (cells_.alt()) {
        append_lines(out, screen_lines(true), first);
        append_cup(out, primary_cursor_.row, primary_cursor_.col);
        out += "\x1b[?" + std::to_string(modes_.alt_screen() ? modes_.alt_screen() : 1049) + "h\x1b[H";
        first = true;
    }
    append_lines(out, screen_lines(!cells_.alt()), first);
    out += modes_.replay();
    append_pen_and_cursor(out);
    return out;
}

}  // namespace k5
