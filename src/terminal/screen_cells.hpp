#pragma once
#include <vterm.h>

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace k5 {

// The cells of a terminal's primary and alternate screens, as libvterm's state layer writes them (the job its
// screen layer does, with the same results). A scroll of the whole width turns rows around instead of moving
// their cells, so output that scrolls every line costs the same at any screen size; libvterm's own screen
// moves every cell of it per line. Each row also knows whether text wrapped into it from the row above (libvterm
// 0.1 keeps no such mark): a replay draws the two as one line, which the page's terminal then re-flows at
// any width. Not thread-safe.
class ScreenCells {
public:
    using Line = std::span<const VTermScreenCell>;
    // Takes a row leaving the top of the primary screen, and whether text wrapped into it from the row above.
    using PushLine = std::function<void(Line, bool continued)>;
    // Fills `cells` with the newest line of the scrollback (as wide as `cells` is, or as the line was when
    // it left the screen if that was wider), and `continued` with its mark, and drops it there; false when
    // there is none.
    using PopLine = std::function<bool(std::vector<VTermScreenCell>& cells, bool& continued)>;

    ScreenCells(int rows, int cols, PushLine push, PopLine pop);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool alt() const { return alt_; }

    // libvterm's state callbacks.
    void put(const VTermGlyphInfo& info, VTermPos pos);
    void erase(VTermRect rect, bool selective);
    void scroll(VTermRect rect, int downward, int rightward);
    void set_pen(VTermAttr attr, const VTermValue& value);
    void set_alt(bool on) { alt_ = on; }
    // libvterm moved the cursor (it says so after text only when the text moved it).
    void move_cursor(VTermPos pos);
    // The size changed to `rows` x `cols`: at another width the primary screen's lines are wrapped again;
    // rows go to or come back from the scrollback as the cursor (at `cursor`) allows, and `delta` says how
    // far the cursor moves with them.
    void resize(int rows, int cols, VTermPos cursor, VTermPos& delta);

    // A row of cells as vterm_screen_get_cell gives them, save their widths (a wide character's second
    // cell holds 0xFFFFFFFF).
    Line line(bool primary, int row) const { return (primary ? primary_ : alt_screen_)[row].cells; }
    // Text wrapped into the row from the one above.
    bool continued(bool primary, int row) const { return (primary ? primary_ : alt_screen_)[row].continued; }
    // The last character written reached the right edge and the cursor, at `cursor`, has not moved since:
    // with autowrap on, the next character goes to the next row (libvterm's phantom column).
    bool waits_to_wrap(VTermPos cursor) const { return at_edge_ && cursor.row == next_.row && cursor.col == next_.col; }
    // Where the cursor goes after the screen was wrapped again at a new width (once; none when it was
    // not): on the character it was on, or past the one it followed, or on that one waiting at the edge
    // when it now ends a row. libvterm moves the cursor by the resize's delta but keeps or drops its
    // waiting state by the old position; the owner sets both from this.
    struct CursorPlace {
        VTermPos pos{-1, -1};
        bool waits = false;
    };
    std::optional<CursorPlace> take_reflowed_cursor() { return std::exchange(reflowed_, std::nullopt); }

private:
    struct Row {
        std::vector<VTermScreenCell> cells;
        std::vector<bool> guarded;  // cells kept from selective erasure; empty until a guarded one is written
        bool continued = false;     // text wrapped into it from the row above
    };
    // Rows in a ring: scrolling the whole screen moves where it starts.
    struct Screen {
        std::vector<Row> rows;
        std::size_t top = 0;
        Row& operator[](int row) { return rows[at(row)]; }
        const Row& operator[](int row) const { return rows[at(row)]; }
        std::size_t at(int row) const {  // no division: this runs for every character
            std::size_t i = top + static_cast<std::size_t>(row);
            return i < rows.size() ? i : i - rows.size();
        }
    };

    Screen& active() { return alt_ ? alt_screen_ : primary_; }
    void rotate(int start, int end, int downward);
    VTermScreenCell blank() const;
    void clear(Row& row, int from, int to, bool selective) const;
    void move(VTermRect dest, VTermRect src);
    // Whole rows scrolled: the text the next character may wrap from moved with them.
    void follow_scroll(VTermRect rect, int downward);
    void resize_screen(Screen& screen, int rows, int cols) const;
    bool row_is_blank(int row) const;
    void push_rows(int count);
    void pull_down(int count, VTermPos& delta);

    // At a new width the primary screen's lines are wrapped again (screen_reflow.cpp).
    void reflow(int cols, VTermPos cursor, bool waits, VTermPos& delta);
    Row blank_row(int cols, bool continued) const;
    // At least `count` rows back from the scrollback, oldest first, and more until the oldest starts a line
    // (`continues`: the row after them goes on from them).
    std::vector<Row> pull_rows(int count, bool continues);
    // `cursor.col` counts past a character the cursor waits after.
    void rewrap_all(std::vector<Row>& source, int cols, VTermPos cursor, std::vector<Row>& out,
                    CursorPlace& moved) const;
    void rewrap(std::span<Row> rows, int cols, VTermPos cursor, std::vector<Row>& out, CursorPlace& moved) const;
    // The rows made by reflow() become the screen's rows_ rows.
    void fit(std::vector<Row>& out, VTermPos& cursor, int cols);

    int rows_, cols_;
    Screen primary_, alt_screen_;
    bool alt_ = false;
    VTermScreenCell pen_{};
    PushLine push_;
    PopLine pop_;
    // Where the next character goes unless the text wraps first, as libvterm's state layer moves the cursor
    // while it writes text (it reports the cursor only once the text is written).
    VTermPos next_{-2, -2};
    bool at_edge_ = false;
    std::optional<CursorPlace> reflowed_;
};

}  // namespace k5
