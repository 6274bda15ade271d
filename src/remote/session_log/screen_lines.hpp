#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "remote/session_log/escape_filter.hpp"

namespace k5 {

// Terminal output as the lines a terminal shows, for a plain-text log. A line is kept until its line feed,
// laid out at the terminal's width as the terminal lays it out, with the edits a shell's line editor makes
// (carriage return, backspace, cursor moves, erasing, inserting and deleting characters), and then written
// once, as it ended up: a command line the shell wrapped (a space and a carriage return at the edge) or
// redrew is one line, without the traces of how it was drawn. Control sequences and other controls are
// dropped. A sequence that places the cursor anywhere on the screen (a full-screen program) ends the line
// being built. Not thread-safe.
class ScreenLines : private EscapeFilter::Handler {
public:
    // Sizes beyond kMaxCols are cut to it; zero keeps the width as it is.
    void set_width(int cols);
    static constexpr int kMaxCols = 1000;

    // Appends the lines `bytes` ended (each with its "\n") to `out`.
    void feed(std::span<const std::uint8_t> bytes, std::string& out);
    // Whether part of a line has arrived and not yet ended.
    bool pending() const;
    // The line not yet ended, as it is now, and forgets it.
    std::string take_rest();

private:
    using Row = std::vector<std::string>;  // one cell per column: a character's bytes, "" for a tab's gap

    void text(std::uint8_t byte) override;
    void control(std::uint8_t byte) override;
    void csi(std::string_view params, char final) override;

    Row& row() { return rows_[row_]; }
    void put(std::string cell);
    void end_line();
    void erase_in_line(int mode);

    int width_ = 80;
    std::vector<Row> rows_{Row{}};
    std::size_t row_ = 0;
    int col_ = 0;  // equal to width_ while a wrap is pending
    std::string* out_ = nullptr;
    EscapeFilter filter_;
};

}  // namespace k5
