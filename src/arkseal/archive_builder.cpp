#include "arkseal/archive_builder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/path_parts.hpp"

namespace k5::arkseal {

ArchiveBuilder::ArchiveBuilder(std::vector<FileEntry> entries, std::vector<SourceStamp> stamps, std::string base_folder,
                               std::size_t piece_size)
    : entries_(std::move(entries)),
      stamps_(std::move(stamps)),
      base_(std::move(base_folder)),
      piece_size_(piece_size) {}

ArchiveBuilder::~ArchiveBuilder() { close_current(); }

const std::string& ArchiveBuilder::source() const {
    const FileEntry& e = entries_[index_];
    if (e.source) return *e.source;
    joined_ = join_path(base_, e.path);
    return joined_;
}

void ArchiveBuilder::changed() const {
    throw ArksealError::other("File changed during sealing: " + display_path(source()));
}

void ArchiveBuilder::close_current() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ArchiveBuilder::open_current() {
    fd_ = ::open(source().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw ArksealError::io_at(errno, "read", display_path(source()));
    offset_ = 0;
    if (index_ < stamps_.size()) {
        struct stat st;
        if (::fstat(fd_, &st) != 0) throw ArksealError::io_at(errno, "read", display_path(source()));
        const SourceStamp& s = stamps_[index_];
        if (st.st_dev != s.dev || st.st_ino != s.ino || static_cast<std::uint64_t>(st.st_size) != s.size ||
            st.st_mtim.tv_sec != s.mtime_sec || st.st_mtim.tv_nsec != s.mtime_nsec)
            changed();
    }
}

bool ArchiveBuilder::next_piece(std::vector<std::uint8_t>& out) {
    while (index_ < entries_.size()) {
        const FileEntry& e = entries_[index_];
        if (e.is_dir) {
            ++index_;
            continue;
        }
        if (fd_ < 0) {
            if (e.size == 0) {
                ++index_;
                out.clear();
                return true;
            }
            open_current();
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(e.size - offset_, piece_size_));
        out.resize(want);
        ssize_t got;
        do {
            got = ::read(fd_, out.data(), want);
        } while (got < 0 && errno == EINTR);
        if (got < 0) throw ArksealError::io_at(errno, "read", display_path(source()));
        out.resize(static_cast<std::size_t>(got));
        if (got == 0) changed();  // the file ended before the size the manifest records
        offset_ += static_cast<std::uint64_t>(got);
        if (offset_ < e.size) return true;

        if (index_ < stamps_.size()) {
            struct stat st;
            const SourceStamp& s = stamps_[index_];
            if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != s.size ||
                st.st_mtim.tv_sec != s.mtime_sec || st.st_mtim.tv_nsec != s.mtime_nsec)
                changed();
        }
        close_current();
        ++index_;
        return true;
    }
    return false;
}

}  // namespace k5::arkseal
