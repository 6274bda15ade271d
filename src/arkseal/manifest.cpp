/*
 * Turns the file index into bytes and back again, using a fixed field order that the encoder and
 * decoder must share. Any change to one side must be made to the other. Encoding problems are
 * raised internally as EncodeFault and decoding problems as CompactDecodeError, and both are
 * rethrown as ArksealError. Both directions reject data above kMaxIndexSize. Validation runs after
 * decoding. It refuses paths that leave their base and checks that the sum of the file sizes
 * equals the recorded total.
 */
#include "arkseal/manifest.hpp"

#include <limits>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/compact_encoding.hpp"
#include "arkseal/container_format.hpp"
#include "arkseal/path_parts.hpp"
#include "core/utf8.hpp"

namespace k5::arkseal {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
// Limits the capacity reserved up front, so a forged entry count cannot force a huge allocation
// before any entry is read. The vector still grows past this limit if the entries are really
// there.
constexpr std::size_t kMaxReservedEntries = 13'107;

struct EncodeFault {
    const char* message;
};

// Only entry paths and sources are checked for UTF-8; the root name is written unchecked.
void put_text(CompactWriter& w, const std::string& s, bool is_path) {
    if (is_path && !is_valid_utf8(s)) throw EncodeFault{"path contains invalid UTF-8 characters"};
    w.text(s);
}

void put_time(CompactWriter& w, const FileTime& t) {
    if (t.seconds < 0) throw EncodeFault{"SystemTime must be later than UNIX_EPOCH"};
    // Nanoseconds of a second or more are carried into the seconds. Seconds 5 with nanos
    // 1'500'000'000 are written as 6 and 500'000'000.
    w.uint(static_cast<std::uint64_t>(t.seconds) + t.nanos / kNanosPerSecond);
    w.uint(t.nanos % kNanosPerSecond);
}

FileTime get_time(CompactReader& r) {
    std::uint64_t secs = r.u64();
    std::uint32_t nanos = r.u32();
    // Mirrors the carry made when writing. Both overflow checks are needed: the sum must fit in
    // u64, and the result must then fit the signed seconds field.
    std::uint64_t carry = nanos / kNanosPerSecond;
    if (secs > std::numeric_limits<std::uint64_t>::max() - carry)
        throw CompactDecodeError("overflow deserializing SystemTime epoch offset");
    secs += carry;
    if (secs > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw CompactDecodeError("overflow deserializing SystemTime");
    return {static_cast<std::int64_t>(secs), static_cast<std::uint32_t>(nanos % kNanosPerSecond)};
}

// True for "/"-joined paths that stay below their base: not absolute, no "..", no NUL.
bool is_contained_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    if (!path.empty() && path.front() == '/') return false;
    std::size_t start = 0;
    // The test is "<=" so that the last component is also checked. When start equals the size,
    // find gives npos and the component is empty.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        // Only a component equal to exactly ".." fails. For example, "a/../b" is refused, while
        // "a/..b" is accepted because its component is longer.
        if (path.compare(start, slash - start, "..") == 0) return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> encode_file_index(const FileIndex& index) {
    CompactWriter w;
    try {
        put_text(w, index.root_name, false);
        // The count comes before the entries because the decoder reads it to know how many entries
        // follow.
        w.uint(index.entries.size());
        for (const auto& e : index.entries) {
            put_text(w, e.path, true);
            // A presence flag comes first, so the decoder reads the source only when the flag is
            // set.
            w.tag(e.source.has_value());
            if (e.source) put_text(w, *e.source, true);
            w.uint(e.size);
            w.uint(e.mode);
            put_time(w, e.modified);
            w.boolean(e.is_dir);
        }
        w.uint(index.total_size);
        put_time(w, index.created_at);
    } catch (const EncodeFault& f) {
        throw ArksealError::other(std::string("Failed to encode file index: ") + f.message);
    }
    // The size limit is checked only after the whole index has been encoded.
    if (w.bytes().size() > kMaxIndexSize) throw ArksealError::index_too_large(w.bytes().size());
    return std::move(w.bytes());
}

FileIndex decode_file_index(const std::vector<std::uint8_t>& bytes) {
    // Checked before any parsing, so oversized input is refused without being read.
    if (bytes.size() > kMaxIndexSize) throw ArksealError::index_too_large(bytes.size());
    CompactReader r(bytes.data(), bytes.size());
    FileIndex index;
    try {
        index.root_name = r.text();
        std::uint64_t count = r.u64();
        index.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kMaxReservedEntries)));
        for (std::uint64_t i = 0; i < count; ++i) {
            FileEntry e;
            e.path = r.text();
            if (r.tag()) e.source = r.text();
            e.size = r.u64();
            e.mode = r.u32();
            e.modified = get_time(r);
            e.is_dir = r.boolean();
            index.entries.push_back(std::move(e));
        }
        index.total_size = r.u64();
        index.created_at = get_time(r);
    } catch (const CompactDecodeError& e) {
        throw ArksealError::other(std::string("Failed to decode file index: ") + e.what());
    }
    return index;
}

void validate_file_index(const FileIndex& index) {
    // The root name must be non-empty and must itself pass the containment test.
    if (index.root_name.empty()) throw ArksealError::other("Empty root_name in FileIndex");
    if (!is_contained_path(index.root_name)) throw ArksealError::path_traversal(display_path(index.root_name));
    std::uint64_t sum = 0;
    bool overflow = false;
    for (const auto& e : index.entries) {
        if (!is_contained_path(e.path)) throw ArksealError::path_traversal(display_path(e.path));
        // Folders are left out of the sum. Once an addition wraps, the flag stays set even though
        // later additions continue; sizes 2^63 and 2^63 set it.
        if (!e.is_dir) overflow = overflow || __builtin_add_overflow(sum, e.size, &sum);
    }
    // An overflow always counts as a mismatch, even if the wrapped sum happens to equal the total.
    if (overflow || sum != index.total_size)
        throw ArksealError::other("Total size mismatch: expected " + std::to_string(index.total_size) + ", got " +
                                  (overflow ? std::string("more than 2^64") : std::to_string(sum)));
}

}  // namespace k5::arkseal
