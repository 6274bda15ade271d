/*
 * Turns a row of libvterm cells into text plus SGR and cursor sequences that redraw it.
 * encode_line walks the row once, tracking three things: the pen set last, the run of empty cells
 * to step over, and where the cursor ends. append_pen writes a full SGR from a reset. runs_on
 * tells the caller whether the next row can follow without a line break.
 */
#include "terminal/line_encoder.hpp"

#include <cstdint>

#include "core/utf8.hpp"

namespace k5 {

namespace {

constexpr std::uint32_t kWideTail = 0xFFFFFFFF;  // the cell to the right of a wide character

bool same_color(const VTermColor& a, const VTermColor& b) {
    if (a.type != b.type) return false;
    // Two default colours of the same type match whatever their other fields hold.
    if (VTERM_COLOR_IS_DEFAULT_FG(&a) || VTERM_COLOR_IS_DEFAULT_BG(&a)) return true;
    if (VTERM_COLOR_IS_INDEXED(&a)) return a.indexed.idx == b.indexed.idx;
    return a.rgb.red == b.rgb.red && a.rgb.green == b.rgb.green && a.rgb.blue == b.rgb.blue;
}

bool same_pen(const VTermScreenCell& a, const VTermScreenCell& b) {
    return a.attrs.bold == b.attrs.bold && a.attrs.underline == b.attrs.underline && a.attrs.italic == b.attrs.italic &&
           a.attrs.blink == b.attrs.blink && a.attrs.reverse == b.attrs.reverse && a.attrs.strike == b.attrs.strike &&
           same_color(a.fg, b.fg) && same_color(a.bg, b.bg);
}

bool default_pen(const VTermScreenCell& c) {
    return !c.attrs.bold && !c.attrs.underline && !c.attrs.italic && !c.attrs.blink && !c.attrs.reverse &&
           !c.attrs.strike && VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
}

void append_color(std::string& out, const VTermColor& color, bool background) {
    // A default colour adds nothing, since append_pen's sequence starts with a reset "0".
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return;
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        int idx = color.indexed.idx;
        int base = background ? 40 : 30;
        // Example: index 3 as background gives 43; index 12 as foreground gives 30+60+4 = 94;
        // index 200 gives ";38;5;200".
        if (idx < 8) {
            out += ';' + std::to_string(base + idx);
        } else if (idx < 16) {
            out += ';' + std::to_string(base + 60 + idx - 8);
        } else {
            out += (background ? ";48;5;" : ";38;5;") + std::to_string(idx);
        }
        return;
    }
    out += (background ? ";48;2;" : ";38;2;") + std::to_string(color.rgb.red) + ';' + std::to_string(color.rgb.green) +
           ';' + std::to_string(color.rgb.blue);
}

void append_count(std::string& out, std::size_t n, char final) {
    out += "\x1b[";
    // A count of 1 is left out, because the terminal reads a missing parameter as 1: "\x1b[C"
    // steps one column, "\x1b[5C" five.
    if (n != 1) out += std::to_string(n);
    out += final;
}

}  // namespace

void append_pen(std::string& out, const VTermScreenCell& cell) {
    out += "\x1b[0";
    if (cell.attrs.bold) out += ";1";
    if (cell.attrs.italic) out += ";3";
    if (cell.attrs.underline == VTERM_UNDERLINE_DOUBLE)
        out += ";21";
    else if (cell.attrs.underline == VTERM_UNDERLINE_CURLY)
        out += ";4:3";
    else if (cell.attrs.underline)
        out += ";4";
    if (cell.attrs.blink) out += ";5";
    if (cell.attrs.reverse) out += ";7";
    if (cell.attrs.strike) out += ";9";
    append_color(out, cell.fg, false);
    append_color(out, cell.bg, true);
    out += 'm';
}

bool runs_on(std::size_t end, std::size_t cols, std::span<const VTermScreenCell> next) {
    // An empty cell or a stray wide tail cannot be where continued text starts.
    if (next.empty() || next[0].chars[0] == 0 || next[0].chars[0] == kWideTail) return false;
    bool wide = next.size() > 1 && next[1].chars[0] == kWideTail;
    // Example with 80 columns: end 80 runs on. End 79 runs on only when `next` starts with a wide
    // character, which did not fit in the last column and wrapped.
    return end == cols || (wide && end + 1 == cols);
}

std::size_t encode_line(std::string& out, std::span<const VTermScreenCell> cells) {
    auto blank = [](const VTermScreenCell& c) { return c.chars[0] == 0 && default_pen(c); };
    std::size_t end = cells.size();
    while (end > 0 && (blank(cells[end - 1]) || cells[end - 1].chars[0] == kWideTail)) --end;

    const VTermScreenCell* pen = nullptr;  // the pen set last; null: the default one
    std::size_t skipped = 0;               // empty cells to step over before the next character
    std::size_t cursor = 0;                // where the cursor is after what is drawn so far
    for (std::size_t col = 0; col < end;) {
        const VTermScreenCell& cell = cells[col];
        if (cell.chars[0] == kWideTail || blank(cell)) {
            skipped += cell.chars[0] == kWideTail ? 0 : 1;
            ++col;
            continue;
        }
        // CUF steps over the skipped cells without writing to them, so they stay empty.
        if (skipped) append_count(out, skipped, 'C');
        skipped = 0;
        bool default_one = default_pen(cell);
        // With no pen set yet, only a non-default cell needs a sequence. Otherwise any difference
        // does, and a return to the default pen is a bare reset.
        if (pen ? !same_pen(*pen, cell) : !default_one) {
            if (default_one)
                out += "\x1b[0m";
            else
                append_pen(out, cell);
            pen = default_one ? nullptr : &cell;
        }
        if (cell.chars[0] == 0) {  // erased in a colour: erase as many in the same pen
            std::size_t run = 1;
            while (col + run < end && cells[col + run].chars[0] == 0 && same_pen(cells[col + run], cell)) ++run;
            // ECH erases `run` cells in the current pen without moving the cursor, so CUF steps
            // past them only when something follows. Example: a run of 3 at column 5 with text at
            // column 8 gives "\x1b[3X\x1b[3C".
            append_count(out, run, 'X');
            if (col + run < end) append_count(out, run, 'C');
            cursor = col;  // where the erasure started, when nothing follows it
            col += run;
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) append_utf8(out, cell.chars[i]);
        ++col;  // a wide character's second cell is stepped over above
        // After a wide character the cursor stands past its tail cell, not on it.
        cursor = col < cells.size() && cells[col].chars[0] == kWideTail ? col + 1 : col;
    }
    if (pen) out += "\x1b[0m";
    // A row with nothing drawn answers 0.
    return cursor;
}

}  // namespace k5
