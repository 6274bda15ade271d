/*
 * Reads a change batch from JSON text with a hand-written scanner that accepts only one layout:
 * keys in a fixed order, each key spelled plainly, strings valid as UTF-8. Scanner holds a cursor
 * from at_ to end_, and each reader advances it past what it accepts. Any departure throws
 * Unusual, and scan_batch turns that, or a number the library cannot hold, into std::nullopt. The
 * free-form values under "fields" go through value/object/array, which keep key order, keep the
 * last value of a repeated key in the first key's place, and stop at a depth of 64.
 */
#include "sync/batch_scan.hpp"

#include <charconv>
#include <cstring>
#include <limits>

#include "core/utf8.hpp"

namespace k5::sync {
namespace {

// The text leaves the shape this reader knows.
struct Unusual {};

// value() throws once the depth passes this. object and array each pass one level deeper.
constexpr int kMaxDepth = 64;

bool digit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
public:
    // The scanner points into `text`, which must outlive it.
    explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    // The keys must come in this order: kind, device, seq, versions, then covers and objects for a
    // snapshot only. An extra key, a missing key or a reordered key throws.
    ChangeBatch batch() {
        ChangeBatch out;
        expect('{');
        key("kind");
        const auto kind = text();
        // "changes" leaves out.kind as it was constructed; any other kind throws.
        if (kind == "snapshot")
            out.kind = ChangeBatch::Kind::snapshot;
        else if (kind != "changes")
            throw Unusual{};
        next_key("device");
        out.device = text();
        next_key("seq");
        out.seq = count(std::numeric_limits<std::uint64_t>::max());
        next_key("versions");
        expect('[');
        if (!take(']')) {
            do out.versions.push_back(version());
            while (take(','));
            expect(']');
        }
        if (out.kind == ChangeBatch::Kind::snapshot) {
            next_key("covers");
            out.covers = covers();
            next_key("objects");
            out.objects = texts();
        }
        expect('}');
        space();
        // Only whitespace may follow the closing brace.
        if (at_ != end_) throw Unusual{};
        return out;
    }

private:
    // Skips the four characters JSON counts as whitespace.
    void space() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    // Whitespace is skipped before the check, so take and expect accept spaces before punctuation.
    bool take(char c) {
        space();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }
    void expect(char c) {
        if (!take(c)) throw Unusual{};
    }
    // The match is exact with no whitespace skipped, so inside key() the name and its closing
    // quote must follow the opening quote directly, with no escapes.
    void word(std::string_view w) {
        if (static_cast<std::size_t>(end_ - at_) < w.size() || std::memcmp(at_, w.data(), w.size()) != 0)
            throw Unusual{};
        at_ += w.size();
    }
    // `"name":`, written plainly.
    void key(std::string_view name) {
        expect('"');
        word(name);
        word("\"");
        expect(':');
    }
    void next_key(std::string_view name) {
        expect(',');
        key(name);
    }

    // A sequence or clock: a whole number, not negative, up to `max`.
    std::uint64_t count(std::uint64_t max) {
        // The from_chars call for an unsigned type rejects a sign, and an overflow reports an
        // error; both throw.
        space();
        std::uint64_t n = 0;
        const auto [end, error] = std::from_chars(at_, end_, n);
        // A leading zero is allowed only as the whole number: "0" passes, "01" throws. A value
        // above `max` throws, so a counter of 4294967296 fails against the 32-bit bound.
        if (error != std::errc{} || n > max || (*at_ == '0' && end - at_ > 1)) throw Unusual{};
        // A fraction or an exponent must not follow the digits: "1.5" throws instead of being read
        // as 1.
        if (end != end_ && (*end == '.' || *end == 'e' || *end == 'E')) throw Unusual{};
        at_ = end;
        return n;
    }
    bool boolean() {
        space();
        // Anything that does not start with 't' must spell "false" exactly.
        if (at_ != end_ && *at_ == 't') return word("true"), true;
        return word("false"), false;
    }

    std::string text() {
        expect('"');
        const char* start = at_;
        // Fast path: a run of printable ASCII with no escapes is copied in one step. The run stops
        // at a quote, a backslash, a control byte or a byte of 0x80 or above.
        while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20 &&
               static_cast<unsigned char>(*at_) < 0x80)
            ++at_;
        if (at_ == end_) throw Unusual{};
        std::string out(start, at_);
        // If the stop was the closing quote, the string is done. Otherwise the cursor steps back,
        // and rest_of_text handles the escape or the multi-byte character one byte at a time.
        if (*at_++ == '"') return out;
        --at_;
        return rest_of_text(std::move(out));
    }
    std::string rest_of_text(std::string out);
    void escape(std::string& out);
    unsigned hex4();
    void utf8(unsigned char lead, std::string& out);

    std::vector<std::string> texts() {
        std::vector<std::string> out;
        expect('[');
        if (take(']')) return out;
        do out.push_back(text());
        while (take(','));
        expect(']');
        return out;
    }

    Json value(int depth);
    Json number();
    Json object(int depth, std::size_t room);
    Json array(int depth);

    Version version();
    std::vector<SeenVersion> seen();
    std::map<std::string, DeviceProgress> covers();
    void ahead(DeviceProgress& p);

    const char* at_;
    const char* end_;
    std::size_t fields_room_ = 0;  // the size of the last version's fields: records of a kind come together
};

std::string Scanner::rest_of_text(std::string out) {
    while (at_ != end_) {
        const auto c = static_cast<unsigned char>(*at_++);
        // Raw control bytes throw; escapes and multi-byte characters go to their readers.
        if (c == '"') return out;
        if (c == '\\')
            escape(out);
        else if (c < 0x20)
            throw Unusual{};
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
            utf8(c, out);
    }
    // The input ended before the closing quote.
    throw Unusual{};
}

void Scanner::escape(std::string& out) {
    if (at_ == end_) throw Unusual{};
    switch (*at_++) {
        case '"':
            out += '"';
            return;
        case '\\':
            out += '\\';
            return;
        case '/':
            out += '/';
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'u':
            break;
        default:
            throw Unusual{};
    }
    unsigned code = hex4();
    // A low surrogate on its own is refused.
    if (code >= 0xDC00 && code <= 0xDFFF) throw Unusual{};
    if (code >= 0xD800 && code <= 0xDBFF) {  // the high half of a pair: its low half follows
        word("\\u");
        const unsigned low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) throw Unusual{};
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
}

unsigned Scanner::hex4() {
    // Fewer than four characters left throws before any is read.
    if (end_ - at_ < 4) throw Unusual{};
    unsigned out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *at_++;
        const int d = digit(c)               ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) throw Unusual{};
        out = out * 16 + static_cast<unsigned>(d);
    }
    return out;
}

// A character of more than one byte, well formed as UTF-8 has it (no overlong forms, no surrogates, nothing
// past U+10FFFF).
void Scanner::utf8(unsigned char lead, std::string& out) {
    // The lead byte sets how many continuation bytes follow and narrows the first one's range. E0
    // needs A0..BF (no overlong forms), ED needs 80..9F (no surrogates), F0 needs 90..BF, and F4
    // needs 80..8F (nothing past U+10FFFF). C0, C1, F5..FF and bare continuation bytes throw.
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        more = 1;
    else if (lead == 0xE0)
        more = 2, low = 0xA0;
    else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        more = 2;
    else if (lead == 0xED)
        more = 2, high = 0x9F;
    else if (lead == 0xF0)
        more = 3, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3)
        more = 3;
    else if (lead == 0xF4)
        more = 3, high = 0x8F;
    else
        throw Unusual{};
    out += static_cast<char>(lead);
    // After the first continuation byte, the bounds widen back to 80..BF.
    for (int i = 0; i < more; ++i, low = 0x80, high = 0xBF) {
        if (at_ == end_) throw Unusual{};
        const auto c = static_cast<unsigned char>(*at_++);
        if (c < low || c > high) throw Unusual{};
        out += static_cast<char>(c);
    }
}

Json Scanner::value(int depth) {
    space();
    if (at_ == end_ || depth > kMaxDepth) throw Unusual{};
    switch (*at_) {
        case '"':
            return text();
        case '{':
            return object(depth + 1, 0);
        case '[':
            return array(depth + 1);
        case 't':
            return word("true"), true;
        case 'f':
            return word("false"), false;
        case 'n':
            return word("null"), nullptr;
        default:
            // Anything else is tried as a number, and number() throws on a character that cannot
            // start one.
            return number();
    }
}

// A number as the library reads it: a whole one not negative is unsigned, a negative one signed, and one with
// a fraction or an exponent, or past 64 bits, is read by the library itself from its own text.
Json Scanner::number() {
    const char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    // At least one digit is required.
    auto digits = [&] {
        if (at_ == end_ || !digit(*at_)) throw Unusual{};
        while (at_ != end_ && digit(*at_)) ++at_;
    };
    // A leading zero is taken alone: in "012" only "0" is read, and the stray '1' then fails the
    // caller's expect.
    if (at_ != end_ && *at_ == '0')
        ++at_;
    else
        digits();
    bool whole = true;
    if (at_ != end_ && *at_ == '.') {
        ++at_;
        digits();
        whole = false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
        ++at_;
        if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
        digits();
        whole = false;
    }
    // Whole numbers that fit stay integers: unsigned when not negative, signed when negative. For
    // example, 18446744073709551616 fails from_chars and falls through to Json::parse.
    if (whole && !negative) {
        std::uint64_t n = 0;
        if (std::from_chars(start, at_, n).ec == std::errc{}) return n;
    } else if (whole) {
        std::int64_t n = 0;
        if (std::from_chars(start, at_, n).ec == std::errc{}) return n;
    }
    // A fraction, an exponent or an integer too wide for 64 bits is parsed by the library from the
    // same text. A value past the double range throws Json::exception, which scan_batch catches.
    return Json::parse(std::string_view(start, static_cast<std::size_t>(at_ - start)));
}

// A key given again replaces its value where it was, as the library's reader does.
Json Scanner::object(int depth, std::size_t room) {
    expect('{');
    Json out = Json::object();
    // The object's member storage is used as a plain sequence, so members keep their order and
    // room can be reserved ahead.
    auto& members = static_cast<Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    members.reserve(room);
    if (take('}')) return out;
    do {
        auto name = text();
        expect(':');
        Json item = value(depth);
        // A repeated key is found by a linear search and overwritten in place, keeping its first
        // position.
        auto known = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
        if (known != members.end())
            known->second = std::move(item);
        else
            members.emplace_back(std::move(name), std::move(item));
    } while (take(','));
    expect('}');
    return out;
}

Json Scanner::array(int depth) {
    expect('[');
    Json out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    if (take(']')) return out;
    do items.push_back(value(depth));
    while (take(','));
    expect(']');
    return out;
}

// The keys come in this order: kind, id, wall, counter, device, deleted, fields, changed, and then
// "seen" may follow, last.
Version Scanner::version() {
    Version v;
    expect('{');
    key("kind");
    v.key.kind = text();
    next_key("id");
    v.key.id = text();
    next_key("wall");
    v.hlc.wall_ms = count(std::numeric_limits<std::uint64_t>::max());
    next_key("counter");
    v.hlc.counter = static_cast<std::uint32_t>(count(std::numeric_limits<std::uint32_t>::max()));
    next_key("device");
    v.device = text();
    next_key("deleted");
    v.deleted = boolean();
    next_key("fields");
    space();
    // "fields" must be an object. It is scanned at depth 1 so that its nesting counts toward the
    // limit.
    if (at_ == end_ || *at_ != '{') throw Unusual{};
    v.fields = object(1, fields_room_);
    // The next version reserves this many members, capped at 128: after a version with 10 fields,
    // the next fields object starts with room for 10.
    fields_room_ = std::min<std::size_t>(v.fields.size(), 128);
    next_key("changed");
    v.changed = texts();
    // "seen" is optional and may only come last.
    if (take(',')) {
        key("seen");
        v.seen = seen();
    }
    expect('}');
    return v;
}

std::vector<SeenVersion> Scanner::seen() {
    std::vector<SeenVersion> out;
    expect('[');
    if (take(']')) return out;
    do {
        SeenVersion s;
        expect('{');
        key("device");
        s.device = text();
        next_key("wall");
        s.hlc.wall_ms = count(std::numeric_limits<std::uint64_t>::max());
        next_key("counter");
        s.hlc.counter = static_cast<std::uint32_t>(count(std::numeric_limits<std::uint32_t>::max()));
        expect('}');
        out.push_back(std::move(s));
    } while (take(','));
    expect(']');
    return out;
}

std::map<std::string, DeviceProgress> Scanner::covers() {
    std::map<std::string, DeviceProgress> out;
    expect('{');
    if (take('}')) return out;
    do {
        auto device = text();
        expect(':');
        DeviceProgress p;
        expect('{');
        key("seq");
        p.seq = count(std::numeric_limits<std::uint64_t>::max());
        next_key("wall");
        p.hlc.wall_ms = count(std::numeric_limits<std::uint64_t>::max());
        next_key("counter");
        p.hlc.counter = static_cast<std::uint32_t>(count(std::numeric_limits<std::uint32_t>::max()));
        if (take(',')) {
            key("ahead");
            ahead(p);
        }
        expect('}');
        // A device named twice in "covers" throws rather than keeping either entry.
        if (!out.emplace(std::move(device), std::move(p)).second) throw Unusual{};
    } while (take(','));
    expect('}');
    return out;
}

void Scanner::ahead(DeviceProgress& p) {
    expect('[');
    if (!take(']')) {
        do {
            expect('[');
            const auto n = count(std::numeric_limits<std::uint64_t>::max());
            expect(',');
            const auto wall = count(std::numeric_limits<std::uint64_t>::max());
            expect(',');
            const auto counter = count(std::numeric_limits<std::uint32_t>::max());
            expect(']');
            // Each entry is [seq, wall, counter]. A repeated seq keeps its later entry.
            p.ahead[n] = {wall, static_cast<std::uint32_t>(counter)};
        } while (take(','));
        expect(']');
    }
    // Runs after every "ahead" list, including an empty one.
    p.close_gaps();
}

}  // namespace

// Returns the batch only when the whole text fits the shape. Otherwise it returns std::nullopt and
// never throws for bad input.
std::optional<ChangeBatch> scan_batch(std::string_view text) {
    try {
        return Scanner(text).batch();
    } catch (const Unusual&) {
        return std::nullopt;
    } catch (const Json::exception&) {  // a number past what a double holds
        return std::nullopt;
    }
}

}  // namespace k5::sync
