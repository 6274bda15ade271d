#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_decode.hpp"

namespace k5 {

namespace db {
class Row;
}

// How a server or folder is marked in the window: a colour "#rrggbb", a short label ("PROD") and the name of
// the colour scheme its terminals are drawn with, each optional; a server without its own takes its folder's
// (the page resolves that, and knows the schemes).
struct Marks {
    std::optional<std::string> color;
    std::optional<std::string> label;
    std::optional<std::string> terminal_scheme;
    bool operator==(const Marks&) const = default;
};

constexpr std::size_t kMaxLabelLength = 16;
constexpr std::size_t kMaxSchemeNameLength = 64;
// The keys read_marks reads, for the records that hold them.
constexpr std::size_t kMarkKeys = 3;

// The keys "color", "label" and "terminalScheme", each optional (an empty text is none); written back as null
// when none.
Marks read_marks(RecordReader& r);
void write_marks(Json& j, const Marks& m);
// Only the marks that are set, for backup files (so a file without them reads as before).
void write_set_marks(Json& j, const Marks& m);
// The columns color, label and terminal_scheme of a servers or folders row.
Marks marks_of_row(const db::Row& row);
// Invalid input for a colour other than "#rrggbb", a label longer than 16 characters or holding control
// characters, or a scheme name longer than 64 characters or holding control characters.
void check_marks(const Marks& m);

}  // namespace k5
