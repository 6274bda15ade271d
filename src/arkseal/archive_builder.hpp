#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "arkseal/manifest.hpp"
#include "arkseal/scanner.hpp"

namespace k5::arkseal {

// Cuts the content stream into pieces: each file's bytes in manifest order, at most `piece_size` bytes
// a piece, never two files in one piece, and one empty piece for each empty file. A file that no longer
// matches what the scan saw (other size, time or identity, or fewer bytes than scanned) fails with
// Other "File changed during sealing: {}".
class ArchiveBuilder {
public:
    ArchiveBuilder(std::vector<FileEntry> entries, std::vector<SourceStamp> stamps, std::string base_folder,
                   std::size_t piece_size);
    ~ArchiveBuilder();
    ArchiveBuilder(const ArchiveBuilder&) = delete;
    ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

    // The next piece into `out`; false when the entries are used up. Io naming the file on a failure.
    bool next_piece(std::vector<std::uint8_t>& out);

private:
    void open_current();
    void close_current();
    [[noreturn]] void changed() const;
    const std::string& source() const;

    std::vector<FileEntry> entries_;
    std::vector<SourceStamp> stamps_;
    std::string base_;
    std::size_t piece_size_;
    std::size_t index_ = 0;
    std::uint64_t offset_ = 0;
    int fd_ = -1;
    mutable std::string joined_;
};

}  // namespace k5::arkseal
