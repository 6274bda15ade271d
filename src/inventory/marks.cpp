#include "inventory/marks.hpp"

#include <algorithm>
#include <regex>

#include "core/app_error.hpp"

namespace k5 {

Marks read_marks(RecordReader& r) {
    Marks m{r.optional<std::string>("color"), r.optional<std::string>("label")};
    if (m.color && m.color->empty()) m.color.reset();
    if (m.label && m.label->empty()) m.label.reset();
    return m;
}

void write_marks(Json& j, const Marks& m) {
    j["color"] = or_null(m.color);
    j["label"] = or_null(m.label);
}

namespace {

// Characters of valid UTF-8 text: every byte but continuation bytes.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void check_marks(const Marks& m) {
    if (m.color && !std::regex_match(*m.color, std::regex("#[0-9a-fA-F]{6}")))
        throw AppError::invalid_input("A colour is written #rrggbb");
    if (m.label && (characters(*m.label) > kMaxLabelLength || std::any_of(m.label->begin(), m.label->end(), [](char c) {
                        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                    })))
        throw AppError::invalid_input("A label is at most 16 characters on one line");
}

}  // namespace k5
