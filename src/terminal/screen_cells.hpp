#pragma once
#include <vterm.h>

#include <functional>
#include <span>
#include <vector>

namespace k5 {

// The cells of a terminal's primary and alternate screens, as libvterm's state layer writes them (the job its
// screen layer does, with the same results). A scroll of the whole width turns rows around instead of moving
// their cells, so output that scrolls every line costs the same at any screen size; libvterm's own screen
// moves every cell of it per line. Not thread-safe.
class ScreenCells {
public:
    using Line = std::span<const VTermScreenCell>;
    // Takes a row leaving the top of the primary screen.
    using PushLine = std::function<void(Line)>;
    // Fills `cells` with the newest line of the scrollback and drops it there; false when there is none.
    using PopLine = std::function<bool(std::span<VTermScreenCell> cells)>;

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
    // The size changed to `rows` x `cols`: rows go to or come back from the scrollback as the cursor
    // (at `cursor`) allows, and `delta` says how far the cursor's row moves with them.
    void resize(int rows, int cols, VTermPos cursor, VTermPos& delta);

    // A row of cells as vterm_screen_get_cell gives them, save their widths (a wide character's second
    // cell holds 0xFFFFFFFF).
    Line line(bool primary, int row) const { return (primary ? primary_ : alt_screen_)[row].cells; }

private:
    struct Row {
        std::vector<VTermScreenCell> cells;
        std::vector<bool> guarded;  // cells kept from selective erasure; empty until a guarded one is written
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
    void resize_screen(Screen& screen, int rows, int cols) const;
    bool row_is_blank(int row) const;
    void push_rows(int count);

    int rows_, cols_;
    Screen primary_, alt_screen_;
    bool alt_ = false;
    VTermScreenCell pen_{};
    PushLine push_;
    PopLine pop_;
};

}  // namespace k5
