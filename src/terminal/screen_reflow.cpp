#include <algorithm>
#include <cstdint>

#include "terminal/screen_cells.hpp"

// The primary screen wrapped again at a new width, as the page's terminal re-flows its own lines: a line
// that wrapped over rows stays one line, its rows joined and cut again where the new width ends.
namespace k5 {

namespace {

constexpr std::uint32_t kWideTail = 0xFFFFFFFF;  // the cell to the right of a wide character
// How many rows of one line may come back from the scrollback to be wrapped again with the screen.
constexpr int kMaxPulledRows = 1000;

bool wide_at(const std::vector<VTermScreenCell>& cells, std::size_t i) {
    return i + 1 < cells.size() && cells[i + 1].chars[0] == kWideTail;
}

// Up to the last character: what a line's last row gives it.
std::size_t content_length(const std::vector<VTermScreenCell>& cells) {
    std::size_t end = cells.size();
    while (end > 0 && cells[end - 1].chars[0] == 0) --end;
    return end;
}

// A row that wrapped gives its line every cell, save an empty last one a wide character wrapped from.
std::size_t wrapped_length(const std::vector<VTermScreenCell>& row, const std::vector<VTermScreenCell>& next) {
    bool gap = !row.empty() && row.back().chars[0] == 0 && wide_at(next, 0);
    return row.size() - (gap ? 1 : 0);
}

}  // namespace

ScreenCells::Row ScreenCells::blank_row(int cols, bool continued) const {
    Row row;
    row.cells.assign(static_cast<std::size_t>(cols), blank());
    row.continued = continued;
    return row;
}

std::vector<ScreenCells::Row> ScreenCells::pull_rows(int count, bool continues) {
    std::vector<Row> pulled;  // newest first
    Row row;
    // Whole lines only: the oldest row taken must not go on from the one before it.
    auto oldest_continues = [&] { return pulled.empty() ? continues : pulled.back().continued; };
    int limit = count + kMaxPulledRows;
    while (static_cast<int>(pulled.size()) < limit && (static_cast<int>(pulled.size()) < count || oldest_continues())) {
        row.cells.resize(1);  // each at the width it had: a wrapped row gives its line every cell
        if (!pop_(row.cells, row.continued)) break;
        pulled.push_back(row);
    }
    std::reverse(pulled.begin(), pulled.end());
    return pulled;
}

void ScreenCells::rewrap(std::span<Row> rows, int cols, VTermPos cursor, std::vector<Row>& out,
                         CursorPlace& moved) const {
    std::vector<VTermScreenCell> cells;
    std::size_t at = SIZE_MAX;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r].cells;
        if (static_cast<int>(r) == cursor.row) at = cells.size() + static_cast<std::size_t>(cursor.col);
        std::size_t length = r + 1 < rows.size() ? wrapped_length(row, rows[r + 1].cells) : content_length(row);
        cells.insert(cells.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(length));
    }
    Row piece = blank_row(cols, rows[0].continued);
    int col = 0, last = 0;  // where the next character goes, and where the last one went
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].chars[0] == kWideTail) continue;  // placed with its character
        int width = wide_at(cells, i) ? 2 : 1;
        if (col > 0 && col + width > cols) {
            out.push_back(std::move(piece));
            piece = blank_row(cols, true);
            col = 0;
        }
        if (i >= at) moved = {{static_cast<int>(out.size()), col}, false}, at = SIZE_MAX;
        piece.cells[col] = cells[i];
        if (width == 2 && col + 1 < cols) piece.cells[col + 1] = cells[i + 1];
        last = col;
        col += width;
    }
    if (at != SIZE_MAX) {
        // Past the line's last character: right after it at the edge, the cursor waits there to wrap;
        // further, it stays as far past it, within the row.
        std::size_t past = at > cells.size() ? at - cells.size() : 0;
        int row = static_cast<int>(out.size());
        if (past == 0 && col >= cols && !cells.empty())
            moved = {{row, last}, true};
        else
            moved = {{row, static_cast<int>(std::min<std::size_t>(col + past, cols - 1))}, false};
    }
    out.push_back(std::move(piece));
}

void ScreenCells::rewrap_all(std::vector<Row>& source, int cols, VTermPos cursor, std::vector<Row>& out,
                             CursorPlace& moved) const {
    for (std::size_t first = 0; first < source.size();) {
        std::size_t last = first;
        while (last + 1 < source.size() && source[last + 1].continued) ++last;
        int at = cursor.row - static_cast<int>(first);
        bool here = at >= 0 && at <= static_cast<int>(last - first);
        std::size_t length = content_length(source[first].cells);
        // A line that fits keeps its row as it is (coloured erasure and guarded cells too), unless the cursor
        // follows its last character at the new edge.
        bool keep = first == last && length <= static_cast<std::size_t>(cols) &&
                    !(here && cursor.col >= cols && length == static_cast<std::size_t>(cursor.col));
        if (keep) {
            if (here) moved = {{static_cast<int>(out.size()), std::min(cursor.col, cols - 1)}, false};
            out.push_back(std::move(source[first]));
            out.back().cells.resize(static_cast<std::size_t>(cols), blank());
            if (!out.back().guarded.empty()) out.back().guarded.resize(static_cast<std::size_t>(cols));
        } else {
            rewrap({source.data() + first, last - first + 1}, cols, {here ? at : -1, cursor.col}, out, moved);
        }
        first = last + 1;
    }
}

void ScreenCells::reflow(int cols, VTermPos cursor, bool waits, VTermPos& delta) {
    // The line the first row goes on from comes back from the scrollback whole, to be wrapped with it.
    std::vector<Row> source = pull_rows(0, primary_[0].continued);
    int pulled = static_cast<int>(source.size());
    for (int row = 0; row < rows_; ++row) source.push_back(std::move(primary_[row]));
    bool first_continues = source[0].continued;
    // A cursor waiting at the edge counts from past the character it waits after.
    const Row& at = source[static_cast<std::size_t>(cursor.row + pulled)];
    int after = waits ? (wide_at(at.cells, static_cast<std::size_t>(cursor.col)) ? 2 : 1) : 0;
    std::vector<Row> out;
    CursorPlace moved;
    rewrap_all(source, cols, {cursor.row + pulled, cursor.col + after}, out, moved);
    if (cols > cols_ && static_cast<int>(out.size()) < rows_) {
        // The rows the joins freed take lines back from the scrollback, as in the page's terminal.
        std::vector<Row> more = pull_rows(rows_ - static_cast<int>(out.size()), first_continues);
        std::vector<Row> above;
        CursorPlace none;
        rewrap_all(more, cols, none.pos, above, none);
        moved.pos.row += static_cast<int>(above.size());
        out.insert(out.begin(), std::make_move_iterator(above.begin()), std::make_move_iterator(above.end()));
    }
    fit(out, moved.pos, cols);
    delta.row += moved.pos.row - cursor.row;
    delta.col += moved.pos.col - cursor.col;
    reflowed_ = moved;
}

void ScreenCells::fit(std::vector<Row>& out, VTermPos& cursor, int cols) {
    cursor.row = std::max(cursor.row, 0);
    // Too many rows: blank ones below the cursor go, then the ones above it go to the scrollback (at the new
    // width), then what is left below it.
    while (static_cast<int>(out.size()) > rows_ && static_cast<int>(out.size()) - 1 > cursor.row &&
           content_length(out.back().cells) == 0 && !out.back().continued)
        out.pop_back();
    int up = std::clamp(static_cast<int>(out.size()) - rows_, 0, cursor.row);
    for (int row = 0; row < up; ++row) push_(out[row].cells, out[row].continued);
    out.erase(out.begin(), out.begin() + up);
    cursor.row -= up;
    if (static_cast<int>(out.size()) > rows_) out.resize(static_cast<std::size_t>(rows_));
    while (static_cast<int>(out.size()) < rows_) out.push_back(blank_row(cols, false));
    primary_.rows = std::move(out);
    primary_.top = 0;
}

}  // namespace k5
