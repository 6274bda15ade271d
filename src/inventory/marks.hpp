#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_decode.hpp"

namespace k5 {

// How a server or folder is marked in the window: a colour "#rrggbb" and a short label ("PROD"), each
// optional; a server without its own takes its folder's (the page resolves that).
struct Marks {
    std::optional<std::string> color;
    std::optional<std::string> label;
    bool operator==(const Marks&) const = default;
};

constexpr std::size_t kMaxLabelLength = 16;
// The keys read_marks reads, for the records that hold them.
constexpr std::size_t kMarkKeys = 2;

// The keys "color" and "label", each optional (an empty text is none); written back as null when none.
Marks read_marks(RecordReader& r);
void write_marks(Json& j, const Marks& m);
// Invalid input for a colour other than "#rrggbb" or a label longer than 16 characters or holding control
// characters.
void check_marks(const Marks& m);

}  // namespace k5
