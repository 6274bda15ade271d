// Sealed containers against damage: round trips, every truncation, every flipped byte, forged streams.
#include <gtest/gtest.h>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/chunk_compression.hpp"
#include "arkseal/manifest.hpp"
#include "arkseal/open.hpp"
#include "arkseal/seal.hpp"
#include "support/temp_dir.hpp"
#include "unit/arkseal/arkseal_fixtures.hpp"

namespace k5::arkseal {
namespace {

using namespace k5::arkseal::test;

// Result of one open: ok, or else the error kind and its message text.
struct Outcome {
    bool ok = false;
    ArksealErrorKind kind = ArksealErrorKind::Other;
    std::string text;
};

// Turns an ArksealError from decrypt_container into an Outcome so tests can compare kinds and
// texts; any other exception still escapes.
Outcome open_into(const fs::path& container, const fs::path& dest, const std::string& key) {
    try {
        decrypt_container(container, dest.string(), key);
        return {true, {}, ""};
    } catch (const ArksealError& e) {
        return {false, e.kind(), e.what()};
    }
}

// Seals the given inputs with the real encrypt_container and answers the recovery key in display
// form; compress = false sets no_compress.
std::string seal(const std::vector<fs::path>& inputs, const fs::path& output, bool compress = true) {
    EncryptOptions o;
    for (const auto& p : inputs) o.paths.push_back(p.string());
    o.output = output.string();
    o.no_compress = !compress;
    return std::string(format_recovery_key(encrypt_container(o).view()).view());
}

class ContainerTest : public ::testing::Test {
protected:
    // All containers and output folders of a test live under its one temporary folder.
    fs::path path(const std::string& name) const { return tmp_ / name; }

    // Seals the folder compressed ("z.enc.k5") and stored ("s.enc.k5"), opens both, and expects every
    // file and folder back as it was.
    void expect_round_trip(const fs::path& tree) {
        const Tree before = read_tree(tree);
        for (bool compress : {true, false}) {
            SCOPED_TRACE(compress ? "compressed" : "stored");
            const fs::path container = path(compress ? "z.enc.k5" : "s.enc.k5");
            const fs::path dest = path(compress ? "out-z" : "out-s");
            const std::string key = seal({tree}, container, compress);
            auto r = open_into(container, dest, key);
            ASSERT_TRUE(r.ok) << r.text;
            // Compares only the subtree named after the input, restored under dest, against the
            // snapshot taken before sealing.
            EXPECT_EQ(read_tree(dest / tree.filename()), before);
        }
    }

    k5::test::TempDir tmp_;
};

// Covers empty files and folders, files one byte below, at and above kChunkSize, a 2.5 MB run, an
// empty file between two others, a 40-level path, a name with non-ASCII letters, spaces and a
// newline, and non-default modes and nanosecond mtimes.
TEST_F(ContainerTest, TreesSurviveARoundTripWithContentsModesAndTimes) {
    const fs::path tree = path("tree");
    write_file(tree / "empty.txt", "");
    fs::create_directories(tree / "empty-folder");
    write_file(tree / "sizes" / "below", random_text(kChunkSize - 1, 1));
    write_file(tree / "sizes" / "exact", random_text(kChunkSize, 2));
    write_file(tree / "sizes" / "above", random_text(kChunkSize + 1, 3));
    write_file(tree / "sizes" / "large", std::string(2'500'000, 'z'));
    write_file(tree / "between" / "1-first", "first");
    write_file(tree / "between" / "2-empty", "");
    write_file(tree / "between" / "3-last", random_text(5000, 4));
    fs::path deep = tree;
    for (int i = 0; i < 40; ++i) deep /= "level" + std::to_string(i);
    write_file(deep / "bottom.txt", "deep");
    write_file(tree / "名前 with spaces\nand a newline ✓.txt", "unicode");
    write_file(tree / "script.sh", "#!/bin/sh\n");
    fs::permissions(tree / "script.sh", static_cast<fs::perms>(0750));
    write_file(tree / "read-only", "fixed");
    fs::permissions(tree / "read-only", static_cast<fs::perms>(0444));
    fs::permissions(tree / "empty-folder", static_cast<fs::perms>(0710));
    set_mtime(tree / "sizes" / "exact", 1'600'000'000, 123'456'789);
    set_mtime(tree / "empty-folder", 1'500'000'000, 5);
    expect_round_trip(tree);
    // Compression is seen in the sizes: the 2.5 MB run of one letter shrinks.
    EXPECT_LT(fs::file_size(path("z.enc.k5")) + 2'000'000, fs::file_size(path("s.enc.k5")));
}

// Chunks are read, packed, opened and written on several threads at once; a stream of many chunks, small
// files around files of several chunks each, still comes back byte for byte in every file.
TEST_F(ContainerTest, ManySmallFilesAroundLargeOnesComeBackInOrder) {
    const fs::path tree = path("tree");
    std::uint32_t seed = 100;
    for (int d = 0; d < 6; ++d) {
        for (int f = 0; f < 80; ++f) {
            // Every seventh file is empty; the rest take 1 to 9000 bytes from the running seed. f1
            // sees seed 101, since the empty f0 used seed 100, and gets 1 + 799819 % 9000 = 7820
            // bytes.
            const std::size_t size = f % 7 == 0 ? 0 : 1 + (seed * 7919u) % 9000;
            write_file(tree / ("d" + std::to_string(d)) / ("f" + std::to_string(f)), random_text(size, seed++));
        }
        // Even-numbered folders also get a file of three chunks plus 12345 bytes, so large files
        // sit among the small ones.
        if (d % 2 == 0)
            write_file(tree / ("d" + std::to_string(d)) / "large", random_text(3 * kChunkSize + 12345, seed++));
    }
    expect_round_trip(tree);
}

TEST_F(ContainerTest, EmptyInputsStillEndWithAChunkMarkedLast) {
    write_file(path("empty.txt"), "");
    fs::create_directories(path("only-folders") / "a" / "b");
    fs::create_directories(path("only-folders") / "c");
    for (const char* input : {"empty.txt", "only-folders"}) {
        SCOPED_TRACE(input);
        const fs::path container = path(std::string(input) + ".enc.k5");
        const std::string key = seal({path(input)}, container);
        // The content stream is one record of 16 bytes: an empty plaintext and its tag.
        auto bytes = read_bytes(container);
        ASSERT_GT(bytes.size(), 20u);
        // The last record is a 4-byte length followed by its 16 bytes, so its length field starts
        // 20 bytes before the end.
        EXPECT_EQ(load_u32_le(bytes.data() + bytes.size() - 20), 16u);
        // Both inputs open into the same out folder, each under its own name.
        ASSERT_TRUE(open_into(container, path("out"), key).ok);
    }
    EXPECT_TRUE(fs::is_regular_file(path("out") / "empty.txt"));
    EXPECT_TRUE(fs::is_directory(path("out") / "only-folders" / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(path("out") / "only-folders" / "c"));
}

// A small container with two content records, cut at every length: never success, always the error
// of the part that was cut.
TEST_F(ContainerTest, EveryTruncationIsAnError) {
    write_file(path("in") / "a.txt", "alpha");
    write_file(path("in") / "b.txt", "");
    write_file(path("in") / "c.txt", "gamma gamma");
    const fs::path container = path("c.enc.k5");
    const std::string key = seal({path("in")}, container);
    const auto full = read_bytes(container);
    // The untouched container opens, so every failure below comes from the cut.
    ASSERT_TRUE(open_into(container, path("full"), key).ok);

    // Every prefix is tried, from zero bytes up to one byte short of the full container.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        write_bytes(path("cut.enc.k5"), {full.begin(), full.begin() + static_cast<long>(cut)});
        Outcome r = open_into(path("cut.enc.k5"), path("cut-out"), key);
        ASSERT_FALSE(r.ok);
        // Cuts within the first 8 bytes are expected as InvalidMagic and cuts in the rest of the
        // header as a short read. Any later cut must be Truncated or Corrupted, depending on where
        // the record stream stops.
        if (cut < 8)
            EXPECT_EQ(r.kind, ArksealErrorKind::InvalidMagic);
        else if (cut < kHeaderLen)
            EXPECT_EQ(r.text, "failed to fill whole buffer");
        else
            EXPECT_TRUE(r.kind == ArksealErrorKind::Truncated || r.kind == ArksealErrorKind::Corrupted) << r.text;
    }
}

// Only the header fields that no key covers may change without an error, and then the files come out
// the same.
TEST_F(ContainerTest, EveryFlippedByteIsAnErrorExceptUnauthenticatedHeaderFields) {
    write_file(path("in") / "a.txt", "alpha");
    write_file(path("in") / "b.txt", "beta beta");
    const fs::path container = path("c.enc.k5");
    const std::string key = seal({path("in")}, container);
    const auto full = read_bytes(container);
    // Offsets the test expects to open despite a flip; a flip at any other byte must make the open
    // fail.
    auto unauthenticated = [](std::size_t at) {
        return at == 8 /* version 1 -> 0 */ || at == 14 /* archive flag */ || at == 15 || (at >= 16 && at < 20) ||
               (at >= 36 && at < 60) /* base nonce */;
    };
    for (std::size_t at = 0; at < full.size(); ++at) {
        SCOPED_TRACE(at);
        auto bytes = full;
        // Flipping the lowest bit changes exactly one byte per pass.
        bytes[at] ^= 0x01;
        write_bytes(path("flip.enc.k5"), bytes);
        // flip-out is cleared each pass so files restored from an earlier accepted flip do not
        // carry over.
        fs::remove_all(path("flip-out"));
        Outcome r = open_into(path("flip.enc.k5"), path("flip-out"), key);
        EXPECT_EQ(r.ok, unauthenticated(at)) << r.text;
        if (r.ok) {
            // An accepted flip must still restore the sealed content.
            EXPECT_EQ(read_file(path("flip-out") / "in" / "b.txt"), "beta beta");
        }
    }
}

// Both containers come from the same folder, but each seal draws its own secret, so the other key
// is well formed yet opens nothing. The open fails on the key, and the destination is never made.
TEST_F(ContainerTest, WrongKeyWithValidChecksumCreatesNothing) {
    write_file(path("in") / "a.txt", "alpha");
    const std::string key = seal({path("in")}, path("c.enc.k5"));
    const std::string other = seal({path("in")}, path("other.enc.k5"));
    ASSERT_NE(key, other);
    Outcome r = open_into(path("c.enc.k5"), path("never"), other);
    EXPECT_EQ(r.text, "Invalid Recovery Key (decryption failed)");
    EXPECT_FALSE(fs::exists(path("never")));
}

// Reads the record offsets of a container's content stream.
std::vector<std::size_t> content_records(const std::vector<std::uint8_t>& b) {
    // Skips the header and then the metadata stream: a u32 count, then that many records, each a
    // u32 length and its body. It then collects the start of every content record up to the end of
    // the bytes.
    std::size_t at = kHeaderLen;
    std::uint32_t n = load_u32_le(b.data() + at);
    at += 4;
    // Each step moves past a 4-byte length and the body it counts.
    for (std::uint32_t i = 0; i < n; ++i) at += 4 + load_u32_le(b.data() + at);
    std::vector<std::size_t> out;
    while (at < b.size()) {
        out.push_back(at);
        at += 4 + load_u32_le(b.data() + at);
    }
    return out;
}

// Uses a stored container, so records hold uncompressed chunks; a file of kChunkSize + 10 bytes
// and a three-byte file are expected to fill three records.
TEST_F(ContainerTest, ReorderedOrMissingRecordsAreCorruptedAtTheirOffset) {
    write_file(path("in") / "a", random_text(kChunkSize + 10, 7));
    write_file(path("in") / "b", "bee");
    const std::string key = seal({path("in")}, path("c.enc.k5"), false);
    const auto full = read_bytes(path("c.enc.k5"));
    auto recs = content_records(full);
    ASSERT_EQ(recs.size(), 3u);

    // Swap the first two records (different lengths, so rebuild the byte run).
    std::vector<std::uint8_t> swapped(full.begin(), full.begin() + static_cast<long>(recs[0]));
    // Rebuilt bytes: everything before the first record, then the second record, then the first,
    // then the rest.
    swapped.insert(swapped.end(), full.begin() + static_cast<long>(recs[1]), full.begin() + static_cast<long>(recs[2]));
    swapped.insert(swapped.end(), full.begin() + static_cast<long>(recs[0]), full.begin() + static_cast<long>(recs[1]));
    swapped.insert(swapped.end(), full.begin() + static_cast<long>(recs[2]), full.end());
    write_bytes(path("swapped.enc.k5"), swapped);
    // The second record now sits first and does not open there, so the error names the first
    // record's offset.
    EXPECT_EQ(open_into(path("swapped.enc.k5"), path("o1"), key).text,
              "Container corrupted at byte offset " + std::to_string(recs[0]));

    // Without its final record, the record before it is read as the last, which it was not sealed as.
    write_bytes(path("short.enc.k5"), {full.begin(), full.begin() + static_cast<long>(recs[2])});
    EXPECT_EQ(open_into(path("short.enc.k5"), path("o2"), key).text,
              "Container corrupted at byte offset " + std::to_string(recs[1]));

    // Without any content record at all.
    write_bytes(path("none.enc.k5"), {full.begin(), full.begin() + static_cast<long>(recs[0])});
    // With the metadata intact and no content record, the stream ends before any chunk marked last
    // and is reported as Truncated.
    EXPECT_EQ(open_into(path("none.enc.k5"), path("o3"), key).kind, ArksealErrorKind::Truncated);
}

// Small records are opened several at a time; one that does not open still fails at its own offset, after
// the files before it were written in full and before any file after it was made.
TEST_F(ContainerTest, ABadRecordAmongSmallOnesStopsTheRestoreRightThere) {
    for (int i = 0; i < 10; ++i) write_file(path("in") / ("f" + std::to_string(i)), random_text(100 + i, i));
    const std::string key = seal({path("in")}, path("c.enc.k5"));
    auto bytes = read_bytes(path("c.enc.k5"));
    const auto recs = content_records(bytes);
    ASSERT_EQ(recs.size(), 10u);
    // Flips a byte ten bytes into the sixth record, past its 4-byte length and inside its body.
    bytes[recs[5] + 10] ^= 1;
    write_bytes(path("bad.enc.k5"), bytes);
    EXPECT_EQ(open_into(path("bad.enc.k5"), path("out"), key).text,
              "Container corrupted at byte offset " + std::to_string(recs[5]));
    // Each file that exists must match its source, and exactly five must exist: those before the
    // damaged record.
    int restored = 0;
    for (int i = 0; i < 10; ++i) {
        const fs::path name = fs::path("in") / ("f" + std::to_string(i));
        if (!fs::exists(path("out") / name)) continue;
        ++restored;
        EXPECT_EQ(read_file(path("out") / name), read_file(path(name.string())));
    }
    EXPECT_EQ(restored, 5);
}

TEST_F(ContainerTest, RecordLengthLimits) {
    write_file(path("in") / "a", "x");
    const std::string key = seal({path("in")}, path("c.enc.k5"));
    const auto full = read_bytes(path("c.enc.k5"));
    const std::size_t content = content_records(full).front();
    // Keeps the container up to its first content record, then appends a length field and a body
    // of 0x5A bytes whose size need not match that length.
    auto with_record = [&](std::uint32_t len, std::size_t body) {
        std::vector<std::uint8_t> b(full.begin(), full.begin() + static_cast<long>(content));
        b.resize(b.size() + 4);
        store_u32_le(b.data() + b.size() - 4, len);
        b.resize(b.size() + body, 0x5A);
        write_bytes(path("rec.enc.k5"), b);
        return open_into(path("rec.enc.k5"), path("rec-out"), key);
    };
    // A length one above kMaxChunkSize is refused from the length field alone, with no body behind
    // it.
    EXPECT_EQ(with_record(kMaxChunkSize + 1, 0).text, "Chunk exceeds max size (possible corruption or bomb)");
    // A length at the limit is accepted and read in full, and the record then fails to open at its
    // own offset.
    EXPECT_EQ(with_record(kMaxChunkSize, kMaxChunkSize).text,
              "Container corrupted at byte offset " + std::to_string(content));
    // A zero length is shorter than a tag and cannot open.
    EXPECT_EQ(with_record(0, 0).text, "Container corrupted at byte offset " + std::to_string(content));
    // A length of 40 with only 39 body bytes runs out of input and is Truncated.
    EXPECT_EQ(with_record(40, 39).kind, ArksealErrorKind::Truncated);
}

// Builds a manifest with one entry of the given path and size, mode 0100644 (a regular file with
// 0644 permissions), and total_size equal to that size, so changing either field alone makes them
// disagree.
FileIndex one_file_index(const std::string& path, std::uint64_t size) {
    FileIndex idx;
    idx.root_name = "forged";
    idx.entries.push_back({path, std::nullopt, size, 0100644, {1'700'000'000, 0}, false});
    idx.total_size = size;
    return idx;
}

// Each case seals its manifest with a three-byte content piece, and every error must come before
// dest is created.
TEST_F(ContainerTest, ForgedManifestsAreRefusedBeforeAnythingIsCreated) {
    struct Case {
        std::vector<std::uint8_t> manifest;
        std::string error;
    };
    FileIndex mismatch = one_file_index("a", 3);
    mismatch.total_size = 4;
    FileIndex empty_root = one_file_index("a", 3);
    empty_root.root_name = "";
    // Cases cover .. inside a path and at its start, an absolute path, a path holding a NUL byte,
    // a total_size one above the entry's size, an empty root_name, and manifest bytes that fail to
    // decode or are empty.
    const std::vector<Case> cases = {
        {encode_file_index(one_file_index("docs/../x", 3)), "Path traversal detected in archive: docs/../x"},
        {encode_file_index(one_file_index("/etc/x", 3)), "Path traversal detected in archive: /etc/x"},
        {encode_file_index(one_file_index("../x", 3)), "Path traversal detected in archive: ../x"},
        {encode_file_index(one_file_index(std::string("..\0x", 4), 3)),
         "Path traversal detected in archive: ..\xEF\xBF\xBDx"},
        {encode_file_index(mismatch), "Total size mismatch: expected 4, got 3"},
        {encode_file_index(empty_root), "Empty root_name in FileIndex"},
        {{0x01, 0x61, 0xFE}, "Failed to decode file index: invalid integer marker byte 254"},
        {{}, "Failed to decode file index: unexpected end of input"},
    };
    for (const auto& c : cases) {
        Forge f;
        f.manifest = c.manifest;
        f.pieces = {bytes_of("abc")};
        // forged.enc.k5 is rewritten on each pass with a new key.
        const std::string key = f.write(path("forged.enc.k5"));
        Outcome r = open_into(path("forged.enc.k5"), path("dest"), key);
        EXPECT_EQ(r.text, c.error);
        EXPECT_FALSE(fs::exists(path("dest")));
    }
}

// Each case's content ends before the sizes its manifest lists are met. In the first two, the
// final piece is still sealed as last; in the third, there is no content record. All three are
// expected to give the same truncation text.
TEST_F(ContainerTest, ContentShorterThanTheManifestIsTruncated) {
    struct Case {
        FileIndex index;
        std::vector<std::vector<std::uint8_t>> pieces;
    };
    FileIndex two = one_file_index("forged/a", 3);
    // A second entry, b of 2 bytes, raises total_size to 5.
    two.entries.push_back({"forged/b", std::nullopt, 2, 0100644, {}, false});
    two.total_size = 5;
    const std::vector<Case> cases = {
        {one_file_index("forged/a", 10), {bytes_of("12345")}},  // the file itself is short
        {two, {bytes_of("abc")}},                               // a later file got nothing
        {one_file_index("forged/a", 3), {}},                    // no content record at all
    };
    for (const auto& c : cases) {
        Forge f;
        f.manifest = encode_file_index(c.index);
        f.pieces = c.pieces;
        const std::string key = f.write(path("short.enc.k5"));
        EXPECT_EQ(open_into(path("short.enc.k5"), path("dest"), key).text,
                  "Container truncated \xE2\x80\x94 missing last chunk");
    }
    // What was written stays, readable by its owner only.
    struct stat st;
    // dest is not cleared between cases, so forged/a may come from any of them; it must exist with
    // mode 0600.
    ASSERT_EQ(::stat((path("dest") / "forged" / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ContainerTest, DecompressionLimitHoldsAtItsEdge) {
    // The compressor and decompressor are first used directly: exactly kMaxDecompressedSize zero
    // bytes survive a round trip.
    ChunkCompressor zc;
    ChunkDecompressor zd;
    std::vector<std::uint8_t> frame, out;
    const std::vector<std::uint8_t> at_limit(kMaxDecompressedSize, 0);
    zc.compress(at_limit.data(), at_limit.size(), frame);
    zd.decompress(frame.data(), frame.size(), out);
    EXPECT_EQ(out.size(), kMaxDecompressedSize);

    // One byte more, inside a container: the chunk is refused as a bomb.
    Forge f;
    f.manifest = encode_file_index(one_file_index("forged/big", kMaxDecompressedSize + 1));
    // Forge compresses the piece, since compressed defaults to true, so the limit is reached while
    // the chunk is decompressed.
    f.pieces = {std::vector<std::uint8_t>(kMaxDecompressedSize + 1, 0)};
    const std::string key = f.write(path("bomb.enc.k5"));
    EXPECT_EQ(open_into(path("bomb.enc.k5"), path("dest"), key).text,
              "Decompression bomb detected (output would exceed 104857600 bytes)");

    // A frame cut short, and bytes that are no frame at all.
    frame.resize(frame.size() / 2);
    try {
        zd.decompress(frame.data(), frame.size(), out);
        FAIL();
    } catch (const ArksealError& e) {
        EXPECT_STREQ(e.what(), "Zstd decompress error: incomplete frame");
    }
    const std::vector<std::uint8_t> junk = bytes_of("not zstd at all");
    // For bytes that are no frame, only the exception type is checked.
    EXPECT_THROW(zd.decompress(junk.data(), junk.size(), out), ArksealError);
}

TEST_F(ContainerTest, ManifestSizeIsCheckedWhileItsChunksAreRead) {
    // Two metadata chunks of 60 MiB each: the second one takes the manifest past the limit.
    Forge f;
    // 120 << 20 is 125829120 bytes, cut at 60 << 20 into two metadata chunks; the reported size is
    // the running total after the second chunk.
    f.manifest.assign(120u << 20, 0);
    f.meta_chunk = 60u << 20;
    // One empty content piece, sealed as last.
    f.pieces = {{}};
    const std::string key = f.write(path("big-index.enc.k5"));
    EXPECT_EQ(open_into(path("big-index.enc.k5"), path("dest"), key).text,
              "File index exceeds 100 MB limit (125829120 bytes)");
}

}  // namespace
}  // namespace k5::arkseal
