#include "terminal/terminal_screen.hpp"

#include <algorithm>
#include <stdexcept>

#include "terminal/line_encoder.hpp"

namespace k5 {

namespace {

// The page's terminal turns each line feed into a new line; so does the core's.
constexpr std::string_view kNewLineMode = "\x1b[20h";
constexpr std::string_view kReset = "\x1b\x63";  // RIS
constexpr std::string_view kAfterReset = "\x1b[?1047l\x1b\x63\x1b[20h";

void append_cup(std::string& out, int row, int col) {
    out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

void append_lines(std::string& out, const auto& lines, bool& first) {
    for (const auto& line : lines) {
        if (!first) out += "\r\n";
        first = false;
        out += line;
    }
}

}  // namespace

TerminalScreen::TerminalScreen(int cols, int rows) : cols_(cols), rows_(rows), vt_(vterm_new(rows, cols)) {
    if (!vt_) throw std::bad_alloc();
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.sb_pushline = push_line;
    callbacks_.sb_popline = pop_line;
    callbacks_.settermprop = set_prop;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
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
        if (event == Event::EnterAltScreen) {
            // libvterm hides the primary screen once the final byte is in: it is read just before.
            write(bytes.substr(0, length - 1));
            VTermPos cursor;
            vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
            primary_ = Primary{screen_lines(), cursor};
            write(bytes.substr(length - 1, 1));
        } else {
            write(bytes.substr(0, length));
        }
        if (event == Event::ClearScrollback || event == Event::Reset) {
            scrollback_.clear();
            scrollback_bytes_ = 0;
        }
        // libvterm's reset leaves its alternate screen up, xterm.js's does not: back to the primary one,
        // reset again there, and new lines as the page's terminal makes them.
        if (event == Event::Reset) write(kAfterReset);
        if (!modes_.alt_screen()) primary_.reset();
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
    modes_.resized();
}

int TerminalScreen::push_line(int cols, const VTermScreenCell* cells, void* self) {
    auto& t = *static_cast<TerminalScreen*>(self);
    std::string line;
    encode_line(line, std::span(cells, static_cast<std::size_t>(cols)));
    line.shrink_to_fit();
    t.scrollback_bytes_ += line.size();
    t.scrollback_.push_back(std::move(line));
    if (t.scrollback_.size() > kScrollbackLines) {
        t.scrollback_bytes_ -= t.scrollback_.front().size();
        t.scrollback_.pop_front();
    }
    return 1;
}

int TerminalScreen::pop_line(int cols, VTermScreenCell* cells, void* self) {
    auto& t = *static_cast<TerminalScreen*>(self);
    if (t.scrollback_.empty()) return 0;
    if (!t.decoder_) {
        t.decoder_ = vterm_new(1, cols);
        if (!t.decoder_) return 0;
        vterm_set_utf8(t.decoder_, 1);
        vterm_screen_reset(vterm_obtain_screen(t.decoder_), 1);
    }
    vterm_set_size(t.decoder_, 1, cols);
    std::string line = "\x1b[H\x1b[0m\x1b[2K" + t.scrollback_.back();
    vterm_input_write(t.decoder_, line.data(), line.size());
    VTermScreen* screen = vterm_obtain_screen(t.decoder_);
    for (int col = 0; col < cols; ++col) vterm_screen_get_cell(screen, {0, col}, &cells[col]);
    t.scrollback_bytes_ -= t.scrollback_.back().size();
    t.scrollback_.pop_back();
    return 1;
}

int TerminalScreen::set_prop(VTermProp prop, VTermValue* value, void* self) {
    auto& t = *static_cast<TerminalScreen*>(self);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            t.cursor_visible_ = value->boolean;
            break;
        case VTERM_PROP_CURSORBLINK:
            t.cursor_blink_ = value->boolean;
            break;
        case VTERM_PROP_CURSORSHAPE:
            t.cursor_shape_ = value->number;
            break;
        case VTERM_PROP_TITLE:
            t.title_.clear();
            for (const char* c = value->string; c && *c && t.title_.size() < 4096; ++c)
                if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7f) t.title_ += *c;
            break;
        default:
            break;
    }
    return 1;
}

std::vector<std::string> TerminalScreen::screen_lines() const {
    std::vector<std::string> lines(static_cast<std::size_t>(rows_));
    std::vector<VTermScreenCell> cells(static_cast<std::size_t>(cols_));
    for (int row = 0; row < rows_; ++row) {
        for (int col = 0; col < cols_; ++col) vterm_screen_get_cell(screen_, {row, col}, &cells[col]);
        encode_line(lines[row], cells);
    }
    return lines;
}

void TerminalScreen::append_pen_and_cursor(std::string& out) const {
    VTermState* state = vterm_obtain_state(vt_);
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
    append_pen(out, pen);

    VTermPos cursor;
    vterm_state_get_cursorpos(state, &cursor);
    if (modes_.origin()) {
        out += "\x1b[?6h";
        cursor.row -= std::max(modes_.top() - 1, 0);
    }
    append_cup(out, cursor.row, cursor.col);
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
    if (primary_) {
        append_lines(out, primary_->lines, first);
        append_cup(out, primary_->cursor.row, primary_->cursor.col);
        out += "\x1b[?" + std::to_string(modes_.alt_screen()) + "h\x1b[H";
        first = true;
    }
    append_lines(out, screen_lines(), first);
    out += modes_.replay();
    append_pen_and_cursor(out);
    return out;
}

}  // namespace k5
