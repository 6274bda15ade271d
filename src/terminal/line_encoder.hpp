#pragma once
#include <vterm.h>

#include <span>
#include <string>

namespace k5 {

// A row of libvterm's cells as the escape sequences that draw it from the row's first column: characters
// (wide and combining ones too) with their colours and attributes. Cells nothing was written to are
// stepped over (or erased in their colour), never filled with spaces, so the terminal that reads it holds
// the same empty cells. Ends with the default pen, so a line feed after it scrolls in a plain line.
// Answers the column it leaves the cursor at: the row's width when its last cell holds a character, so the
// next character drawn wraps to the next row.
std::size_t encode_line(std::string& out, std::span<const VTermScreenCell> cells);

// Whether `next` can be drawn straight after a row whose drawing left the cursor at column `end` of `cols`,
// without a line break, and land at its start on the next row: the row ends in a character at the edge
// (or a wide character that did not fit wrapped), and `next` starts with one. Text so drawn is one line
// to the terminal that reads it, which keeps it whole at any width.
bool runs_on(std::size_t end, std::size_t cols, std::span<const VTermScreenCell> next);

// The SGR sequence that sets the pen of `cell` from the default one.
void append_pen(std::string& out, const VTermScreenCell& cell);

}  // namespace k5
