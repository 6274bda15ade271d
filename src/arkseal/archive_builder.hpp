#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arkseal/byte_buffer.hpp"
#include "arkseal/manifest.hpp"
#include "arkseal/scanner.hpp"

namespace k5::arkseal {

// Where one piece of the content stream comes from: `length` bytes of entry `entry` from `offset`.
struct PieceRef {
    std::size_t entry = 0;
    std::uint64_t offset = 0;
    std::size_t length = 0;
};

// Cuts the content stream into pieces: each file's bytes in manifest order, at most `piece_size` bytes
// a piece, never two files in one piece, and one empty piece for each empty file. A file that no longer
// matches what the scan saw (other size, time or identity, or fewer bytes than scanned) fails with
// Other "File changed during sealing: {}".
// The cutting (next_ref) needs nothing but the manifest; the reading (read) opens the file on its own,
// so pieces can be read on several threads at once.
class ArchiveBuilder {
public:
    ArchiveBuilder(std::vector<FileEntry> entries, std::vector<SourceStamp> stamps, std::string base_folder,
                   std::size_t piece_size);
    ArchiveBuilder(const ArchiveBuilder&) = delete;
    ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

    // The next piece's place; false when the entries are used up.
    bool next_ref(PieceRef& out);
    // The piece's bytes into `out`. Io naming the file on a failure. Safe to call from several threads.
    template <class Buffer>
    void read(const PieceRef& ref, Buffer& out) const;

    // next_ref and read in one.
    bool next_piece(std::vector<std::uint8_t>& out);

private:
    [[noreturn]] void changed(const std::string& source) const;
    std::string source(std::size_t entry) const;
    bool matches_scan(std::size_t entry, int fd, bool identity) const;

    std::vector<FileEntry> entries_;
    std::vector<SourceStamp> stamps_;
    std::string base_;
    std::size_t piece_size_;
    std::size_t index_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace k5::arkseal
