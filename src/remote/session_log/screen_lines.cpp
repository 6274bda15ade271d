/*
 * Lays terminal output out as the rows of one unfinished line, driven by an EscapeFilter that
 * calls back text, control and csi. rows_ holds that line's rows at the current width, row_ and
 * col_ hold the cursor, and each cell holds one column's bytes. A line feed, a cursor placement or
 * the length cap flushes the rows through take_rest into the string that feed points out_ at for
 * the length of the call.
 */
#include "remote/session_log/screen_lines.hpp"

#include <algorithm>

namespace k5 {

namespace {

// A line longer than this many cells is written in parts, so output without line feeds stays bounded.
constexpr std::size_t kMaxLineCells = 64 * 1024;

// The numbers of "1;2" (an empty one is 0); none for a private sequence ("?25", ">c").
std::vector<int> numbers_of(std::string_view params, bool& private_sequence) {
    // Starts with one 0 so n.front() exists even for empty params; each number is capped at 100000
    // so long digit runs cannot overflow int.
    std::vector<int> out{0};
    // A first byte outside '0'..';', such as '?' or '>', marks a private sequence: "?25" gives {0}
    // with the flag set.
    private_sequence = !params.empty() && (params.front() < '0' || params.front() > ';');
    if (private_sequence) return out;
    for (char c : params) {
        if (c == ';')
            out.push_back(0);
        else if (c >= '0' && c <= '9')
            out.back() = std::min(out.back() * 10 + (c - '0'), 100000);
    }
    return out;
}

}  // namespace

void ScreenLines::set_width(int cols) {
    if (cols <= 0) return;
    width_ = std::min(cols, kMaxCols);
    // col_ may equal the new width, which then stands for a pending wrap.
    col_ = std::min(col_, width_);
}

void ScreenLines::feed(std::span<const std::uint8_t> bytes, std::string& out) {
    out_ = &out;
    filter_.feed(bytes, *this);
    out_ = nullptr;
}

// rows_ is never empty, so front() is always valid.
bool ScreenLines::pending() const { return rows_.size() > 1 || !rows_.front().empty(); }

std::string ScreenLines::take_rest() {
    std::string rest;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        for (const auto& cell : rows_[i]) rest += cell;
        // A row the line goes on after ends at the edge, blanks included.
        if (i + 1 < rows_.size() && rows_[i].size() < static_cast<std::size_t>(width_))
            rest.append(static_cast<std::size_t>(width_) - rows_[i].size(), ' ');
    }
    rows_.assign(1, Row{});
    row_ = 0;
    col_ = 0;
    return rest;
}

void ScreenLines::end_line() {
    std::string line = take_rest();
    if (out_) *out_ += line + '\n';
}

void ScreenLines::put(std::string cell) {
    if (col_ >= width_) {  // the pending wrap: on to the line's next row
        // On the last row, once the rows reach kMaxLineCells (820 rows of 80 columns make 65600),
        // the line is written and begun again instead of growing; a row already there below (after
        // a cursor up) is reused.
        if (row_ + 1 == rows_.size() && rows_.size() * static_cast<std::size_t>(width_) >= kMaxLineCells)
            end_line();
        else if (++row_ == rows_.size())
            rows_.emplace_back();
        col_ = 0;
    }
    Row& r = row();
    const auto at = static_cast<std::size_t>(col_);
    // Columns skipped by cursor moves are filled with spaces, so the index stays the column.
    if (r.size() < at) r.resize(at, " ");
    if (r.size() == at)
        r.push_back(std::move(cell));
    else
        r[at] = std::move(cell);
    ++col_;
}

void ScreenLines::text(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    // A continuation byte (10xxxxxx) joins the cell left of the cursor, so a multibyte character
    // takes one column.
    if ((byte & 0xC0) == 0x80 && col_ > 0 && static_cast<std::size_t>(col_) <= row().size()) {
        row()[static_cast<std::size_t>(col_ - 1)].push_back(c);  // the rest of a UTF-8 character
        return;
    }
    if (byte != '\t') return put(std::string(1, c));
    // Stops fall every 8 columns but never past the last one: from column 5 the stop is 8; at
    // width 80, column 77 stops at 79, and from 79 nothing moves.
    const int stop = std::min((col_ / 8 + 1) * 8, width_ - 1);
    if (stop <= col_) return;
    if (row().size() > static_cast<std::size_t>(col_)) {
        col_ = stop;  // over text already there: only the cursor moves
        return;
    }
    // At the row's end the tab stays one "\t" cell followed by empty cells up to the stop, so the
    // log keeps the tab while the columns stay counted.
    put("\t");
    while (col_ < stop) put("");
}

void ScreenLines::control(std::uint8_t byte) {
    if (byte == '\n') {
        end_line();
    } else if (byte == '\r') {
        col_ = 0;
    } else if (byte == '\b') {
        // A pending wrap is dropped first, then the cursor moves one left, stopping at 0.
        col_ = std::min(col_, width_ - 1);
        if (col_ > 0) --col_;
    }
}

void ScreenLines::erase_in_line(int mode) {
    Row& r = row();
    // Mode 0 cuts the row at the cursor, 1 blanks up to and including it, 2 empties it; only the
    // current row is touched.
    const auto at = static_cast<std::size_t>(std::min(col_, width_ - 1));
    if (mode == 0 && at < r.size()) r.resize(at);
    if (mode == 1) std::fill(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, r.size())), " ");
    if (mode == 2) r.clear();
}

void ScreenLines::csi(std::string_view params, char final) {
    bool private_sequence = false;
    const std::vector<int> n = numbers_of(params, private_sequence);
    if (private_sequence) return;
    // A missing or zero count means 1; here is the cursor with a pending wrap pulled back onto the
    // last column.
    const int count = std::max(n.front(), 1);
    const int here = std::min(col_, width_ - 1);
    Row& r = row();
    const auto at = static_cast<std::size_t>(here);
    switch (final) {
        case 'K':
            return erase_in_line(n.front());
        case 'C':
            col_ = std::min(here + count, width_ - 1);
            return;
        case 'D':
            col_ = std::max(here - count, 0);
            return;
        case 'G':
        case '`':
            // ESC[5G puts col_ at 4; a column past the width lands on the last one.
            col_ = std::min(count, width_) - 1;
            return;
        case 'A':
            // Up and down move only among this line's rows, stopping at its first and last.
            row_ -= std::min(row_, static_cast<std::size_t>(count));
            col_ = here;
            return;
        case 'B':
            row_ = std::min(row_ + static_cast<std::size_t>(count), rows_.size() - 1);
            col_ = here;
            return;
        case 'P':
            if (at < r.size())
                r.erase(r.begin() + static_cast<std::ptrdiff_t>(at),
                        r.begin() + static_cast<std::ptrdiff_t>(std::min(at + count, r.size())));
            return;
        case '@':
            if (at < r.size())
                r.insert(r.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(count), " ");
            // Cells pushed past the width are dropped.
            if (r.size() > static_cast<std::size_t>(width_)) r.resize(static_cast<std::size_t>(width_));
            return;
        case 'X':
            for (std::size_t i = at; i < std::min(at + count, r.size()); ++i) r[i] = " ";
            return;
        case 'J':
            // Mode 0 cuts this row at the cursor and drops the line's rows below it; any other
            // mode forgets the whole line.
            if (n.front() == 0) {
                erase_in_line(0);
                rows_.resize(row_ + 1);
            } else {
                rows_.assign(1, Row{});
                row_ = 0;
            }
            return;
        case 'H':
        case 'f':
        case 'd':
            // Placed anywhere on the screen: the line so far is done.
            if (pending()) end_line();
            col_ = 0;
            return;
        default:
            return;
    }
}

}  // namespace k5
