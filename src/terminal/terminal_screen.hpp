#pragma once
#include <vterm.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/screen_cells.hpp"
#include "terminal/terminal_modes.hpp"

namespace k5 {

// One terminal's state, parsed in the core by libvterm's state layer from every byte its session writes
// into ScreenCells: the screen, the alternate screen, the modes, and up to kScrollbackLines lines of
// scrollback (each kept as the compact escape sequences that draw it). replay() gives what brings a fresh
// xterm.js to the same state; a line that wrapped goes to it as one line, so it re-flows there at any width.
// Not thread-safe: its owner serialises the calls.
class TerminalScreen {
public:
    // As many lines as the page's terminal keeps.
    static constexpr std::size_t kScrollbackLines = 10000;

    TerminalScreen(int cols, int rows);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    void feed(std::string_view bytes);
    // Sizes beyond kMaxCols x kMaxRows are cut to it; a zero or negative one is ignored.
    void resize(int cols, int rows);
    static constexpr int kMaxCols = 1000, kMaxRows = 500;

    // A full reset, then the scrollback, the screen (the primary one first when the alternate one is
    // shown), the modes, the pen and the cursor.
    std::string replay() const;

    int cols() const { return cols_; }
    int rows() const { return rows_; }
    std::size_t scrollback_lines() const { return scrollback_.size(); }
    // The bytes the scrollback holds.
    std::size_t scrollback_bytes() const { return scrollback_bytes_; }

private:
    // A row as the escape sequences that draw it, the column they leave the cursor at, and whether it is
    // drawn straight after the row before (text wrapped into it), so the page's terminal holds both as one
    // line.
    struct DrawnLine {
        std::string text;
        std::size_t end = 0;
        std::size_t width = 0;  // the screen's width then
        bool joined = false;
    };

    static const VTermStateCallbacks kCallbacks;
    void push_line(ScreenCells::Line cells, bool continued);
    bool pop_line(std::vector<VTermScreenCell>& cells, bool& continued);
    int set_prop(VTermProp prop, const VTermValue& value);

    void write(std::string_view bytes);
    std::vector<DrawnLine> screen_lines(bool primary) const;
    void append_pen_and_cursor(std::string& out) const;
    VTermScreenCell pen() const;
    // Draws the character under `cursor` again, which leaves the cursor waiting at the edge after it.
    void redraw_to_wait(std::string& out, VTermPos cursor) const;

    int cols_, rows_;
    VTerm* vt_;
    VTermState* state_;
    ScreenCells cells_;
    TerminalModes modes_;
    std::deque<DrawnLine> scrollback_;
    std::size_t scrollback_bytes_ = 0;
    std::string encoded_;        // the line being pushed
    VTermPos primary_cursor_{};  // where the cursor was when the alternate screen came up
    VTerm* decoder_ = nullptr;   // turns a scrollback line back into cells, when the screen grows
    bool cursor_visible_ = true;
    bool cursor_blink_ = true;
    int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
    std::string title_;
};

}  // namespace k5
