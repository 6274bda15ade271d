/*
 * Writes compact JSON onto the end of a string. The Json overload recurses through objects and
 * arrays, and it sends strings to the string overload. Plain ASCII strings take a short path,
 * while other strings and fractional or binary values go to json_text.
 */
#include "sync/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace k5::sync {
namespace {

// True for printable ASCII other than quote and backslash, which JSON holds between quotes
// unescaped. Bytes of 0x80 and up fail whether char is signed or unsigned, so UTF-8 text takes the
// library path.
bool plain(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

template <class Integer>
void append_integer(std::string& out, Integer n) {
    // 24 bytes fit any 64-bit integer; the longest, INT64_MIN or UINT64_MAX, is 20 characters.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

}  // namespace

void append_json(std::string& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
                // std::exchange is true only on the first pass, so a comma precedes each later
                // member; keys follow the object's stored order.
                if (!std::exchange(first, false)) out += ',';
                append_json(out, key);
                out += ':';
                append_json(out, item);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value.get_ref<const Json::array_t&>()) {
                if (!std::exchange(first, false)) out += ',';
                append_json(out, item);
            }
            out += ']';
            return;
        }
        case Json::value_t::string:
            return append_json(out, value.get_ref<const std::string&>());
        case Json::value_t::number_integer:
            return append_integer(out, value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return append_integer(out, value.get<std::uint64_t>());
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::null:
            out += "null";
            return;
        default:  // numbers with a fraction, binary: as the library writes them
            out += json_text(value);
    }
}

void append_json(std::string& out, const std::string& text) {
    if (!plain(text)) {
        out += json_text(text);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void append_json(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        append_json(out, texts[i]);
    }
    out += ']';
}

}  // namespace k5::sync
