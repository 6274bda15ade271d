#include "terminal/screen_cells.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace k5 {

namespace {

constexpr std::uint32_t kWideTail = 0xFFFFFFFF;  // the cell to the right of a wide character

}  // namespace

ScreenCells::ScreenCells(int rows, int cols, PushLine push, PopLine pop)
    : rows_(rows), cols_(cols), push_(std::move(push)), pop_(std::move(pop)) {
    resize_screen(primary_, rows, cols);
    resize_screen(alt_screen_, rows, cols);
}

VTermScreenCell ScreenCells::blank() const {
    VTermScreenCell cell = pen_;
    cell.chars[0] = 0;
    cell.width = 1;
    return cell;
}

void ScreenCells::put(const VTermGlyphInfo& info, VTermPos pos) {
    if (pos.row < 0 || pos.row >= rows_ || pos.col < 0 || pos.col >= cols_) return;
    Row& row = active()[pos.row];
    // libvterm wraps before a character when the last one reached the edge or this one does not fit there.
    int width = info.dwl ? cols_ / 2 : cols_;
    if (pos.col == 0 && pos.row == next_.row + 1 && (at_edge_ || next_.col + info.width > width)) row.continued = true;
    at_edge_ = pos.col + info.width >= width;
    next_ = at_edge_ ? pos : VTermPos{pos.row, pos.col + info.width};
    VTermScreenCell& cell = row.cells[pos.col];
    cell.attrs = pen_.attrs;
    cell.fg = pen_.fg;
    cell.bg = pen_.bg;
    int i = 0;
    for (; i < VTERM_MAX_CHARS_PER_CELL && info.chars[i]; ++i) cell.chars[i] = info.chars[i];
    if (i < VTERM_MAX_CHARS_PER_CELL) cell.chars[i] = 0;
    for (int col = pos.col + 1; col < pos.col + info.width && col < cols_; ++col) row.cells[col].chars[0] = kWideTail;
    if (info.protected_cell && row.guarded.empty()) row.guarded.resize(static_cast<std::size_t>(cols_));
    if (!row.guarded.empty()) row.guarded[pos.col] = info.protected_cell;
}

void ScreenCells::move_cursor(VTermPos pos) {
    if (pos.row != next_.row || pos.col != next_.col) at_edge_ = false;
    next_ = pos;
}

void ScreenCells::clear(Row& row, int from, int to, bool selective) const {
    const VTermScreenCell cell = blank();
    for (int col = std::max(from, 0); col < to && col < cols_; ++col) {
        if (!row.guarded.empty()) {
            if (selective && row.guarded[col]) continue;
            row.guarded[col] = false;
        }
        row.cells[col] = cell;
    }
}

void ScreenCells::erase(VTermRect rect, bool selective) {
    Screen& screen = active();
    // A row erased from its start to its end no longer goes on from the one above, as in xterm.js.
    bool whole = rect.start_col <= 0 && rect.end_col >= cols_;
    for (int row = std::max(rect.start_row, 0); row < rect.end_row && row < rows_; ++row) {
        clear(screen[row], rect.start_col, rect.end_col, selective);
        if (whole) screen[row].continued = false;
    }
}

void ScreenCells::push_rows(int count) {
    for (int row = 0; row < count; ++row) push_(line(true, row), primary_[row].continued);
}

void ScreenCells::rotate(int start, int end, int downward) {
    Screen& screen = active();
    if (start == 0 && end == rows_) {
        auto n = static_cast<std::ptrdiff_t>(rows_);
        screen.top = static_cast<std::size_t>(((static_cast<std::ptrdiff_t>(screen.top) + downward) % n + n) % n);
        return;
    }
    std::vector<Row> moved;
    moved.reserve(static_cast<std::size_t>(end - start));
    int height = end - start;
    for (int i = 0; i < height; ++i)
        moved.push_back(std::move(screen[start + ((i + downward) % height + height) % height]));
    for (int i = 0; i < height; ++i) screen[start + i] = std::move(moved[i]);
}

void ScreenCells::scroll(VTermRect rect, int downward, int rightward) {
    // libvterm does not keep a restored cursor inside a screen that shrank meanwhile: rects may reach out.
    rect.start_row = std::max(rect.start_row, 0), rect.end_row = std::min(rect.end_row, rows_);
    rect.start_col = std::max(rect.start_col, 0), rect.end_col = std::min(rect.end_col, cols_);
    if (rect.start_row >= rect.end_row || rect.start_col >= rect.end_col) return;
    if (rightward == 0 && rect.start_col == 0 && rect.end_col == cols_) follow_scroll(rect, downward);
    int height = rect.end_row - rect.start_row;
    if (std::abs(downward) >= height || std::abs(rightward) >= rect.end_col - rect.start_col) {
        // Every row scrolled off the top of the screen (one of one row, say) goes to the scrollback too.
        if (downward > 0 && rightward == 0 && rect.start_row == 0 && rect.end_row == rows_ && rect.start_col == 0 &&
            rect.end_col == cols_ && !alt_)
            push_rows(height);
        erase(rect, false);
        return;
    }
    if (rightward != 0 || rect.start_col != 0 || rect.end_col != cols_) {
        vterm_scroll_rect(
            rect, downward, rightward,
            [](VTermRect dest, VTermRect src, void* self) {
                static_cast<ScreenCells*>(self)->move(dest, src);
                return 1;
            },
            [](VTermRect r, int selective, void* self) {
                static_cast<ScreenCells*>(self)->erase(r, selective != 0);
                return 1;
            },
            this);
        return;
    }
    // Whole rows: they turn around, and the ones scrolled in are cleared.
    if (downward > 0 && rect.start_row == 0 && !alt_) push_rows(downward);
    rotate(rect.start_row, rect.end_row, downward);
    if (downward > 0)
        erase({rect.end_row - downward, rect.end_row, 0, cols_}, false);
    else
        erase({rect.start_row, rect.start_row - downward, 0, cols_}, false);
}

void ScreenCells::follow_scroll(VTermRect rect, int downward) {
    if (next_.row < rect.start_row || next_.row >= rect.end_row) return;
    next_.row -= downward;
    // Off the top of the screen it is in the scrollback, and the text may still wrap from it.
    bool kept = rect.start_row == 0 ? next_.row >= -1 : next_.row >= rect.start_row;
    if (!kept || next_.row >= rect.end_row) next_ = {-2, -2}, at_edge_ = false;
}

void ScreenCells::move(VTermRect dest, VTermRect src) {
    Screen& screen = active();
    int downward = src.start_row - dest.start_row;
    int cols = src.end_col - src.start_col;
    auto copy = [&](int row) {
        Row& to = screen[row];
        Row& from = screen[row + downward];
        std::memmove(&to.cells[dest.start_col], &from.cells[src.start_col], cols * sizeof(VTermScreenCell));
        if (from.guarded.empty() && to.guarded.empty()) return;
        to.guarded.resize(static_cast<std::size_t>(cols_));
        std::vector<bool> moved(from.guarded.begin(), from.guarded.end());
        moved.resize(static_cast<std::size_t>(cols_));
        for (int col = 0; col < cols; ++col) to.guarded[dest.start_col + col] = moved[src.start_col + col];
    };
    if (downward < 0) {
        for (int row = dest.end_row - 1; row >= dest.start_row; --row) copy(row);
    } else {
        for (int row = dest.start_row; row < dest.end_row; ++row) copy(row);
    }
}

void ScreenCells::set_pen(VTermAttr attr, const VTermValue& value) {
    switch (attr) {
        case VTERM_ATTR_BOLD:
            pen_.attrs.bold = value.boolean;
            break;
        case VTERM_ATTR_UNDERLINE:
            pen_.attrs.underline = value.number;
            break;
        case VTERM_ATTR_ITALIC:
            pen_.attrs.italic = value.boolean;
            break;
        case VTERM_ATTR_BLINK:
            pen_.attrs.blink = value.boolean;
            break;
        case VTERM_ATTR_REVERSE:
            pen_.attrs.reverse = value.boolean;
            break;
        case VTERM_ATTR_STRIKE:
            pen_.attrs.strike = value.boolean;
            break;
        case VTERM_ATTR_FONT:
            pen_.attrs.font = value.number;
            break;
        case VTERM_ATTR_FOREGROUND:
            pen_.fg = value.color;
            break;
        case VTERM_ATTR_BACKGROUND:
            pen_.bg = value.color;
            break;
        default:
            break;
    }
}

void ScreenCells::resize_screen(Screen& screen, int rows, int cols) const {
    std::rotate(screen.rows.begin(), screen.rows.begin() + static_cast<std::ptrdiff_t>(screen.top), screen.rows.end());
    screen.top = 0;
    screen.rows.resize(static_cast<std::size_t>(rows));
    for (Row& row : screen.rows) {
        row.cells.resize(static_cast<std::size_t>(cols), blank());
        if (!row.guarded.empty()) row.guarded.resize(static_cast<std::size_t>(cols));
    }
}

bool ScreenCells::row_is_blank(int row) const {
    const Row& r = primary_[row];
    return std::all_of(r.cells.begin(), r.cells.end(), [](const VTermScreenCell& c) { return c.chars[0] == 0; });
}

void ScreenCells::resize(int rows, int cols, VTermPos cursor, VTermPos& delta) {
    const int cursor_row = cursor.row;
    // At another width the primary screen's lines are wrapped again, which places the cursor anew (see
    // take_reflowed_cursor); rows scrolled here take the text the next character may wrap from with them.
    if (cols != cols_) {
        bool waits = waits_to_wrap(cursor);
        next_ = {-2, -2}, at_edge_ = false;
        if (!alt_) {
            reflow(cols, cursor, waits, delta);
            cursor.row += delta.row;
            resize_screen(alt_screen_, rows_, cols);
            cols_ = cols;
        }
    }
    if (!alt_ && rows < rows_) {
        // Fewer rows: the ones above the cursor that no longer fit go to the scrollback; the cursor's row
        // stays (libvterm does not keep a cursor moved above the screen inside it), and what does not fit
        // below it is cut.
        int row = rows_ - 1;
        while (row >= rows && row_is_blank(row) && cursor.row != row) --row;
        int up = std::min(row + 1 - rows, cursor.row);
        if (up > 0) {
            scroll({0, rows_, 0, cols_}, up, 0);
            delta.row -= up;
        }
    }
    resize_screen(primary_, rows, cols);
    resize_screen(alt_screen_, rows, cols);
    int old_rows = std::exchange(rows_, rows);
    cols_ = cols;
    if (!alt_ && rows > old_rows) pull_down(rows - old_rows, delta);
    if (reflowed_) reflowed_->pos.row = cursor_row + delta.row;
}

void ScreenCells::pull_down(int count, VTermPos& delta) {
    // More rows: lines come back down from the scrollback.
    std::vector<VTermScreenCell> line(static_cast<std::size_t>(cols_));
    bool continued = false;
    for (int added = 0; added < count && pop_(line, continued); ++added) {
        scroll({0, rows_, 0, cols_}, -1, 0);
        line.resize(static_cast<std::size_t>(cols_), blank());
        primary_[0].cells = line;
        primary_[0].guarded.clear();
        primary_[0].continued = continued;
        ++delta.row;
    }
}

}  // namespace k5
