/*
 * Checks the compact binary encoding of a FileIndex manifest. It covers integer forms at their
 * size boundaries, a byte-exact worked example, decode and encode errors with their exact
 * messages, and the path and size rules that validate_file_index enforces. Two helpers turn spaced
 * hex into bytes and turn an ArksealError into its message, so each case compares one string, with
 * "ok" meaning no error. Decoding tests either rewrite single bytes of the worked example or build
 * input with CompactWriter in the field order encode_file_index uses.
 */
#include "arkseal/manifest.hpp"

#include <gtest/gtest.h>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/compact_encoding.hpp"
#include "arkseal/container_format.hpp"

namespace k5::arkseal {
namespace {

// Keeps only hex digits, so spaces and other separators are free. Pairs are read left to right and
// an odd trailing digit is dropped, so "F A B" gives the single byte 0xFA.
std::vector<std::uint8_t> unhex(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Holds a folder and a five-byte file inside it. total_size equals the sum of the entry sizes, as
// validation requires, and the file's time has nonzero nanoseconds so both time fields are
// exercised.
FileIndex docs_example() {
    FileIndex idx;
    idx.root_name = "docs";
    idx.entries.push_back({"docs", "/tmp/docs", 0, 16877, {1'700'000'000, 0}, true});
    idx.entries.push_back({"docs/a.txt", "/tmp/docs/a.txt", 5, 33188, {1'700'000'000, 500'000'000}, false});
    idx.total_size = 5;
    idx.created_at = {1'700'000'100, 0};
    return idx;
}

const char* kDocsExampleHex =
    "04 64 6F 63 73 02"
    " 04 64 6F 63 73 01 09 2F 74 6D 70 2F 64 6F 63 73 00 FB ED 41 FC 00 F1 53 65 00 01"
    " 0A 64 6F 63 73 2F 61 2E 74 78 74 01 0F 2F 74 6D 70 2F 64 6F 63 73 2F 61 2E 74 78 74 05 FB A4 81"
    " FC 00 F1 53 65 FC 00 65 CD 1D 00"
    " 05 FC 64 F1 53 65 00";

// Only ArksealError is caught; any other exception propagates and fails the test instead of
// becoming text.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const ArksealError& e) {
        return e.what();
    }
    return "ok";
}

TEST(Manifest, IntegerFormsAtTheirEdges) {
    // The pairs show the layout. Values up to 250 take one byte. Up to 65535 they take marker FB
    // and two little-endian bytes, up to 2^32-1 marker FC and four bytes, and beyond that FD and
    // eight bytes. Each boundary value is tested next to the first value past it.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "00"},
        {250, "FA"},
        {251, "FB FB 00"},
        {65535, "FB FF FF"},
        {65536, "FC 00 00 01 00"},
        {4294967295ull, "FC FF FF FF FF"},
        {4294967296ull, "FD 00 00 00 00 01 00 00 00"},
    };
    for (const auto& [value, bytes] : cases) {
        CompactWriter w;
        w.uint(value);
        EXPECT_EQ(w.bytes(), unhex(bytes)) << value;
        // Each encoding is read back with u64 to confirm the round trip.
        CompactReader r(w.bytes().data(), w.bytes().size());
        EXPECT_EQ(r.u64(), value);
    }
    // Longer forms than needed are read; markers 254 and 255 and values too big for the field are not.
    auto longer = unhex("FD 05 00 00 00 00 00 00 00");
    // The eight-byte form holding 5 is accepted by the 32-bit reader because the value fits.
    EXPECT_EQ(CompactReader(longer.data(), longer.size()).u32(), 5u);
    // The FD case is 2^32, one past the u32 range. "FB 01" has only one of the two bytes its
    // marker promises.
    for (const char* bad : {"FE", "FF", "FD 00 00 00 00 01 00 00 00", "FB 01"}) {
        auto b = unhex(bad);
        CompactReader r(b.data(), b.size());
        EXPECT_THROW(r.u32(), CompactDecodeError) << bad;
    }
}

TEST(Manifest, WorkedExampleEncodesDecodesAndValidates) {
    auto bytes = encode_file_index(docs_example());
    // The exact length and bytes pin the format, so any change to field order or to integer forms
    // fails here first.
    EXPECT_EQ(bytes.size(), 83u);
    EXPECT_EQ(bytes, unhex(kDocsExampleHex));
    EXPECT_EQ(decode_file_index(bytes), docs_example());
    bytes.push_back(0x42);  // trailing bytes are ignored
    EXPECT_EQ(decode_file_index(bytes), docs_example());
    EXPECT_EQ(error_of([&] { validate_file_index(docs_example()); }), "ok");
}

TEST(Manifest, DecodingFaults) {
    const std::string base = kDocsExampleHex;
    auto decode_error = [&](std::vector<std::uint8_t> b) { return error_of([&] { decode_file_index(b); }); };
    auto full = unhex(base);
    // Every strict prefix, from zero bytes to one short of the end, must fail with the same
    // end-of-input message, so no trailing field may be left out.
    for (std::size_t cut = 0; cut < full.size(); ++cut)
        EXPECT_EQ(decode_error({full.begin(), full.begin() + static_cast<long>(cut)}),
                  "Failed to decode file index: unexpected end of input")
            << cut;

    // Copies the worked example and overwrites one byte. Each offset used below lands on the field
    // that the expected message names.
    auto with = [&](std::size_t at, std::uint8_t v) {
        auto b = full;
        b[at] = v;
        return b;
    };
    EXPECT_EQ(decode_error(with(11, 2)), "Failed to decode file index: invalid option tag 2");
    EXPECT_EQ(decode_error(with(32, 7)), "Failed to decode file index: invalid bool value 7");
    // 0xFE is refused as a marker here just as the u32 reader refuses it above.
    EXPECT_EQ(decode_error(with(5, 0xFE)), "Failed to decode file index: invalid integer marker byte 254");
    EXPECT_EQ(decode_error(with(0, 0xC3) /* a text of 195 bytes: runs out */),
              "Failed to decode file index: unexpected end of input");
    EXPECT_EQ(decode_error(with(2, 0xFF)), "Failed to decode file index: text is not valid UTF-8");
    EXPECT_EQ(decode_error({}), "Failed to decode file index: unexpected end of input");

    // A forged entry count far beyond the bytes runs out instead of reserving memory for it.
    EXPECT_EQ(decode_error(unhex("01 61 FD FF FF FF FF FF FF FF 7F")),
              "Failed to decode file index: unexpected end of input");

    // Times: nanoseconds carry into seconds; sums past the representable range are refused.
    CompactWriter w;
    // Builds a minimal index field by field: root name "r", two zero fields, then created_at as 10
    // seconds and 2,500,000,000 nanoseconds.
    w.text("r");
    w.uint(0);
    w.uint(0);
    w.uint(10);
    w.uint(2'500'000'000u);
    auto carried = decode_file_index(w.bytes());
    // 2,500,000,000 ns is 2 s plus 500,000,000 ns, so 10 s becomes 12 s with 500,000,000 ns left
    // over.
    EXPECT_EQ(carried.created_at, (FileTime{12, 500'000'000}));
    // Writes the same minimal index with the given created_at pair and returns the decode outcome.
    auto time_error = [&](std::uint64_t secs, std::uint32_t nanos) {
        CompactWriter t;
        t.text("r");
        t.uint(0);
        t.uint(0);
        t.uint(secs);
        t.uint(nanos);
        return decode_error(t.bytes());
    };
    // Carrying one whole second out of 1,000,000,000 ns into UINT64_MAX seconds overflows the
    // seconds count itself.
    EXPECT_EQ(time_error(UINT64_MAX, 1'000'000'000),
              "Failed to decode file index: overflow deserializing SystemTime epoch offset");
    // Together with the next case this sets the bound: 2^63-1 seconds with 999,999,999 ns still
    // decodes, but 2^63 seconds does not.
    EXPECT_EQ(time_error(1ull << 63, 0), "Failed to decode file index: overflow deserializing SystemTime");
    EXPECT_EQ(time_error((1ull << 63) - 1, 999'999'999), "ok");
}

TEST(Manifest, EncodingFaults) {
    // Each case changes one field of the valid worked example, so the named failure is the only
    // one present.
    FileIndex bad_path = docs_example();
    bad_path.entries[1].path = "docs/\xFF";
    EXPECT_EQ(error_of([&] { encode_file_index(bad_path); }),
              "Failed to encode file index: path contains invalid UTF-8 characters");
    FileIndex early = docs_example();
    // Encoding refuses a time before the epoch. Scanning clamps such times to zero (see
    // sealing_test), so only an index built by hand reaches this error.
    early.entries[0].modified = {-5, 0};
    EXPECT_EQ(error_of([&] { encode_file_index(early); }),
              "Failed to encode file index: SystemTime must be later than UNIX_EPOCH");
    FileIndex huge;
    huge.root_name = "r";
    // The path alone is kMaxIndexSize bytes. The decode case below reports kMaxIndexSize + 1 as
    // 104857601, so the limit is 104857600, and the reported 104857617 is the path plus the 17
    // bytes of the rest of this index.
    huge.entries.push_back({std::string(kMaxIndexSize, 'a'), std::nullopt, 0, 0, {}, true});
    EXPECT_EQ(error_of([&] { encode_file_index(huge); }), "File index exceeds 100 MB limit (104857617 bytes)");
    // The size check comes before parsing, so these zero bytes are never read as fields.
    EXPECT_EQ(error_of([&] { decode_file_index(std::vector<std::uint8_t>(kMaxIndexSize + 1)); }),
              "File index exceeds 100 MB limit (104857601 bytes)");
}

TEST(Manifest, ValidationTable) {
    struct Case {
        std::string root;
        std::string path;
        std::uint64_t size;
        std::uint64_t total;
        std::string outcome;
    };
    // Each case pairs one file of the given size with an empty folder, so the entry sizes sum to
    // that size and the total alone decides the mismatch case. Paths with "." or empty components
    // pass. A ".." component anywhere, or a leading "/", is refused in an entry path or the root
    // name. ".." inside a longer name such as "a..b" is not a component.
    const std::vector<Case> cases = {
        {"docs", "docs/./x", 3, 3, "ok"},
        {"docs", "docs//x", 3, 3, "ok"},
        {"docs", "docs/../x", 3, 3, "Path traversal detected in archive: docs/../x"},
        {"docs", "/etc/x", 3, 3, "Path traversal detected in archive: /etc/x"},
        {"docs", "../x", 3, 3, "Path traversal detected in archive: ../x"},
        {"docs", "x/..", 3, 3, "Path traversal detected in archive: x/.."},
        {"docs", std::string("..\0x", 4), 3, 3, "Path traversal detected in archive: ..\xEF\xBF\xBDx"},
        {"docs", "a..b/..c", 3, 3, "ok"},
        {"", "x", 3, 3, "Empty root_name in FileIndex"},
        {"..", "x", 3, 3, "Path traversal detected in archive: .."},
        {"/abs", "x", 3, 3, "Path traversal detected in archive: /abs"},
        {"docs", "x", 3, 4, "Total size mismatch: expected 4, got 3"},
    };
    for (const auto& c : cases) {
        FileIndex idx;
        idx.root_name = c.root;
        idx.entries.push_back({c.path, std::nullopt, c.size, 0100644, {}, false});
        idx.entries.push_back({"folder", std::nullopt, 0, 040755, {}, true});
        idx.total_size = c.total;
        EXPECT_EQ(error_of([&] { validate_file_index(idx); }), c.outcome) << c.path;
    }
    // UINT64_MAX plus 2 wraps to 1 in 64 bits, which would equal total_size and pass. The sum is
    // checked for overflow instead and reported as more than 2^64.
    FileIndex overflow;
    overflow.root_name = "r";
    overflow.entries.push_back({"a", std::nullopt, UINT64_MAX, 0, {}, false});
    overflow.entries.push_back({"b", std::nullopt, 2, 0, {}, false});
    overflow.total_size = 1;
    EXPECT_EQ(error_of([&] { validate_file_index(overflow); }), "Total size mismatch: expected 1, got more than 2^64");
}

}  // namespace
}  // namespace k5::arkseal
