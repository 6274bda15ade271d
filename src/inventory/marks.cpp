/*
 * Reads, writes and checks the three optional marks of a server or folder: from a JSON record, to
 * JSON (all keys or only the set ones) and from a database row. check_marks is where their form
 * and lengths are enforced.
 */
#include "inventory/marks.hpp"

#include <algorithm>
#include <regex>

#include "core/app_error.hpp"
#include "profile/db/database.hpp"

namespace k5 {

Marks read_marks(RecordReader& r) {
    auto read = [&r](const char* key) {
        auto value = r.optional<std::string>(key);
        // An empty text reads as no mark, so write_marks later writes it as null.
        if (value && value->empty()) value.reset();
        return value;
    };
    return {read("color"), read("label"), read("terminalScheme")};
}

void write_marks(Json& j, const Marks& m) {
    j["color"] = or_null(m.color);
    j["label"] = or_null(m.label);
    j["terminalScheme"] = or_null(m.terminal_scheme);
}

void write_set_marks(Json& j, const Marks& m) {
    for (auto [key, value] :
         {std::pair{"color", &m.color}, std::pair{"label", &m.label}, std::pair{"terminalScheme", &m.terminal_scheme}})
        if (*value) j[key] = **value;
}

Marks marks_of_row(const db::Row& row) {
    return {row.get<std::optional<std::string>>("color"), row.get<std::optional<std::string>>("label"),
            row.get<std::optional<std::string>>("terminal_scheme")};
}

namespace {

// Characters of valid UTF-8 text: every byte but continuation bytes.
std::size_t characters(const std::string& text) {
    // Counts code points by skipping bytes of the form 10xxxxxx: "é" is the two bytes C3 A9 and
    // counts as one.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool one_line(const std::string& text) {
    // Any byte below 0x20, tab and line breaks included, or DEL makes the text not one line.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

void check_marks(const Marks& m) {
    // regex_match must match the whole text, so "#12345678" and "123456" both fail.
    if (m.color && !std::regex_match(*m.color, std::regex("#[0-9a-fA-F]{6}")))
        throw AppError::invalid_input("A colour is written #rrggbb");
    if (m.label && (characters(*m.label) > kMaxLabelLength || !one_line(*m.label)))
        throw AppError::invalid_input("A label is at most 16 characters on one line");
    if (m.terminal_scheme && (characters(*m.terminal_scheme) > kMaxSchemeNameLength || !one_line(*m.terminal_scheme)))
        throw AppError::invalid_input("A scheme name is at most 64 characters on one line");
}

}  // namespace k5
