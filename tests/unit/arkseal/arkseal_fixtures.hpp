/*
 * Supplies the archive tests with seeded random content, byte-level file reads and writes, and a
 * snapshot of a tree that records each entry's kind, content, mode bits and nanosecond
 * modification time. Two snapshots are compared with the defaulted Node equality, so any change in
 * content, mode or mtime fails a round trip. Forge builds a container by hand from arbitrary
 * manifest bytes and content pieces, which lets tests feed the opener streams the real sealer
 * would never write. Each Forge::write draws a fresh secret, salt, nonces and data key and answers
 * only the recovery key, so only that key opens the container it wrote.
 */
#pragma once
// Helpers for the archive tests: building input trees, reading restored trees back, and a test-only
// container writer that seals whatever manifest bytes and pieces it is given.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arkseal/chunk_compression.hpp"
#include "arkseal/container_format.hpp"
#include "arkseal/crypto_engine.hpp"
#include "arkseal/format_labels.hpp"
#include "arkseal/recovery_key.hpp"
#include "support/files.hpp"

namespace k5::arkseal::test {

namespace fs = std::filesystem;
using k5::test::read_file;
using k5::test::write_file;

// Same seed, same text: the generator is seeded on each call and each output word is cut to one
// char, so bytes range over all 256 values, NUL included.
inline std::string random_text(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::string s = read_file(p);
    return {s.begin(), s.end()};
}

inline void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    write_file(p, std::string(b.begin(), b.end()));
}

// Sets only the modification time: the first timespec is UTIME_OMIT, so the access time stays, and
// AT_SYMLINK_NOFOLLOW changes a link itself rather than its target.
inline void set_mtime(const fs::path& p, std::int64_t sec, long nsec) {
    timespec t[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(sec), nsec}};
    ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

// What a tree looks like: per relative path, its kind, content, permission bits and modification time.
struct Node {
    bool dir = false;
    std::string content;
    unsigned mode = 0;
    std::int64_t mtime_sec = 0;
    long mtime_nsec = 0;
    bool operator==(const Node&) const = default;
};
using Tree = std::map<std::string, Node>;

// Keys each entry by its path relative to root, so trees restored under different parents still
// compare equal; root itself is not an entry.
inline Tree read_tree(const fs::path& root) {
    Tree t;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        // lstat describes a symlink as the link itself instead of following it.
        struct stat st;
        ::lstat(it->path().c_str(), &st);
        Node n;
        n.dir = S_ISDIR(st.st_mode);
        // Folders keep empty content, so only files are compared by their bytes.
        if (!n.dir) n.content = read_file(it->path());
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the
        // file-type bits, which dir already records.
        n.mode = st.st_mode & 07777;
        n.mtime_sec = st.st_mtim.tv_sec;
        n.mtime_nsec = st.st_mtim.tv_nsec;
        t[fs::relative(it->path(), root).string()] = n;
    }
    return t;
}

inline std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A container sealed from the given manifest bytes and content pieces. `last` marks which content chunk
// is sealed as the last one (default: the final one); `meta_chunks` splits the manifest.
struct Forge {
    std::vector<std::uint8_t> manifest;
    std::vector<std::vector<std::uint8_t>> pieces;
    bool compressed = true;
    // When set, the chunk at this index is sealed as last instead of the final one; an index at or
    // past pieces.size() leaves no content chunk marked last.
    std::optional<std::size_t> last;
    // Size of each metadata slice; the manifest is cut into ceil(size / meta_chunk) chunks.
    std::size_t meta_chunk = kChunkSize;

    // Writes the container and answers its recovery key in display form.
    std::string write(const fs::path& path) const {
        RecoverySecret secret;
        random_bytes(secret.data(), secret.size());
        ContainerHeader h;
        random_bytes(h.kdf_salt.data(), 16);
        h.base_nonce = random_nonce24();
        h.wrap_nonce = random_nonce24();
        Key32 dek;
        random_bytes(dek.data(), 32);
        // The data key is wrapped under a key-encryption key derived from the secret and salt; the
        // header carries both the wrapped bytes and their tag.
        auto wrapped = wrap_data_key(derive_kek(secret, h.kdf_salt), dek, h.wrap_nonce);
        h.wrapped_dek = wrapped.wrapped_dek;
        h.wrapped_dek_tag = wrapped.tag;
        h.flags = kFlagAlwaysSet | (compressed ? kFlagCompressed : 0);
        h.compression = compressed ? 1 : 0;

        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        {
            // The writer lives in its own block so it is destroyed before close(fd) runs.
            ContainerWriter w(fd);
            write_header(h, w);
            // Metadata and content get separate nonce prefixes, derived from the data key with
            // distinct labels, so a chunk from one stream does not open in the other.
            ChunkCipher meta(dek, derive_nonce_prefix(dek, kMetadataStreamLabel));
            ChunkCipher content(dek, derive_nonce_prefix(dek, kContentStreamLabel));
            // One compressor serves every pack call; with compression off, pieces are written
            // unchanged.
            ChunkCompressor zc;
            auto pack = [&](const std::vector<std::uint8_t>& piece) {
                std::vector<std::uint8_t> out;
                if (compressed)
                    zc.compress(piece.data(), piece.size(), out);
                else
                    out = piece;
                return out;
            };
            // Count of metadata chunks, never below one. An empty manifest still yields one empty
            // chunk marked last, and 125829120 bytes cut at 62914560 give (125829120 + 62914559) /
            // 62914560 = 2.
            std::size_t n = std::max<std::size_t>(1, (manifest.size() + meta_chunk - 1) / meta_chunk);
            // The chunk count precedes the metadata records, which is how content_records in the
            // robustness test skips them.
            w.write_u32(static_cast<std::uint32_t>(n));
            for (std::size_t i = 0; i < n; ++i) {
                // from is clamped to the manifest size, so an empty manifest gives from = 0 and
                // len = 0 instead of reading past the end.
                std::size_t from = std::min(manifest.size(), i * meta_chunk);
                std::size_t len = std::min(meta_chunk, manifest.size() - from);
                std::vector<std::uint8_t> slice(manifest.begin() + from, manifest.begin() + from + len);
                // Only the final metadata slice carries the last flag.
                write_chunk_record(w, meta.encrypt_chunk(pack(slice), i + 1 == n));
            }
            // Content records follow with no count in front; with no pieces the loop writes
            // nothing, so the container has no content record at all.
            std::size_t last_index = last.value_or(pieces.empty() ? 0 : pieces.size() - 1);
            for (std::size_t i = 0; i < pieces.size(); ++i)
                write_chunk_record(w, content.encrypt_chunk(pack(pieces[i]), i == last_index));
            w.flush();
        }
        ::close(fd);
        // The secret is encoded and then formatted into the display form that the open calls take.
        return std::string(format_recovery_key(encode_recovery_key(secret).view()).view());
    }
};

}  // namespace k5::arkseal::test
