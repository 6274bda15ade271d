/*
 * Turns the scanned manifest into a stream of file pieces for sealing, and reads each piece
 * straight from disk. next_ref walks the entries with a cursor kept in index_ and offset_, so
 * cutting is sequential, while read keeps no shared state and opens its own descriptor each time.
 * Each read compares the open file with the stamp taken at scan time: first by identity when
 * opening, and again by size and time after the file's last piece. A file that was replaced, grew,
 * shrank or was touched fails the seal. next_piece does both steps in one call.
 */
#include "arkseal/archive_builder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/path_parts.hpp"
#include "core/unique_fd.hpp"

namespace k5::arkseal {

ArchiveBuilder::ArchiveBuilder(std::vector<FileEntry> entries, std::vector<SourceStamp> stamps, std::string base_folder,
                               std::size_t piece_size)
    : entries_(std::move(entries)),
      stamps_(std::move(stamps)),
      base_(std::move(base_folder)),
      piece_size_(piece_size) {}

std::string ArchiveBuilder::source(std::size_t entry) const {
    // An entry's own source path wins; otherwise its manifest path is joined to the base folder.
    const FileEntry& e = entries_[entry];
    return e.source ? *e.source : join_path(base_, e.path);
}

void ArchiveBuilder::changed(const std::string& source) const {
    throw ArksealError::other("File changed during sealing: " + display_path(source));
}

// Whether the open file is still the one the scan saw: same size and time, and with `identity` the same
// device and inode. Files without a stamp always match.
bool ArchiveBuilder::matches_scan(std::size_t entry, int fd, bool identity) const {
    // Entries past the end of the stamp list have nothing to compare against.
    if (entry >= stamps_.size()) return true;
    struct stat st;
    // If fstat fails, the file is treated as changed.
    if (::fstat(fd, &st) != 0) return false;
    const SourceStamp& s = stamps_[entry];
    return (!identity || (st.st_dev == s.dev && st.st_ino == s.ino)) &&
           static_cast<std::uint64_t>(st.st_size) == s.size && st.st_mtim.tv_sec == s.mtime_sec &&
           st.st_mtim.tv_nsec == s.mtime_nsec;
}

// Directories give no piece. For example, a 10-byte file with 4-byte pieces gives (0,4), (4,4),
// (8,2). An empty file gives one 0-length piece, because offset 0 already reaches its size. This
// call moves the shared cursor, so only one thread may call it.
bool ArchiveBuilder::next_ref(PieceRef& out) {
    while (index_ < entries_.size()) {
        const FileEntry& e = entries_[index_];
        if (e.is_dir) {
            ++index_;
            continue;
        }
        out.entry = index_;
        out.offset = offset_;
        out.length = static_cast<std::size_t>(std::min<std::uint64_t>(e.size - offset_, piece_size_));
        offset_ += out.length;
        if (offset_ >= e.size) {
            ++index_;
            offset_ = 0;
        }
        return true;
    }
    return false;
}

template <class Buffer>
void ArchiveBuilder::read(const PieceRef& ref, Buffer& out) const {
    out.resize(ref.length);
    // Run after the resize, so `out` still ends up empty.
    if (ref.length == 0) return;  // an empty file is not even opened
    const std::string path = source(ref.entry);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw ArksealError::io_at(errno, "read", display_path(path));
    // Checking device and inode when opening catches a file swapped for another one after the
    // scan.
    if (!matches_scan(ref.entry, fd.get(), true)) changed(path);
    std::size_t got = 0;
    while (got < ref.length) {
        // pread at an absolute offset keeps the descriptor's position out of play, and a signal
        // interruption (EINTR) simply retries.
        ssize_t r = ::pread(fd.get(), out.data() + got, ref.length - got, static_cast<off_t>(ref.offset + got));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw ArksealError::io_at(errno, "read", display_path(path));
        }
        if (r == 0) changed(path);  // the file ended before the size the manifest records
        got += static_cast<std::size_t>(r);
    }
    // The file's last piece: nothing may have changed while it was read.
    if (ref.offset + ref.length == entries_[ref.entry].size && !matches_scan(ref.entry, fd.get(), false)) changed(path);
}

// Only these two buffer types are instantiated; reading into any other type would fail to link.
template void ArchiveBuilder::read(const PieceRef&, std::vector<std::uint8_t>&) const;
template void ArchiveBuilder::read(const PieceRef&, Bytes&) const;

bool ArchiveBuilder::next_piece(std::vector<std::uint8_t>& out) {
    PieceRef ref;
    if (!next_ref(ref)) return false;
    read(ref, out);
    return true;
}

}  // namespace k5::arkseal
