#pragma once
#include <vterm.h>

#include <span>
#include <string>

namespace k5 {

// A row of libvterm's cells as the escape sequences that draw it from the row's first column: characters
// (wide and combining ones too) with their colours and attributes. Cells nothing was written to are
// stepped over (or erased in their colour), never filled with spaces, so the terminal that reads it holds
// the same empty cells. Ends with the default pen, so a line feed after it scrolls in a plain line.
void encode_line(std::string& out, std::span<const VTermScreenCell> cells);

// The SGR sequence that sets the pen of `cell` from the default one.
void append_pen(std::string& out, const VTermScreenCell& cell);

}  // namespace k5
