/*
 * Creates folders and files below a destination folder by walking each path from a descriptor on
 * the destination with openat and mkdirat. Along the walk, symbolic links are refused instead of
 * followed. The descriptors of the folders on the last path walked stay open on a stack, so
 * consecutive paths in the same folder reuse them. parent_dir does this walk for every operation.
 * The stack is trimmed where a new path diverges, and is fully closed on destruction.
 */
#include "arkseal/restore_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "arkseal/arkseal_error.hpp"
#include "arkseal/path_parts.hpp"

namespace k5::arkseal {

namespace {

constexpr mode_t kPermissionBits = 0777;

[[noreturn]] void refuse_link(const std::string& path) {
    throw ArksealError::other("Refusing to follow symbolic link at " + display_path(path));
}

bool is_link_at(int dir_fd, const std::string& name) {
    struct stat st;
    // AT_SYMLINK_NOFOLLOW makes this look at the link itself, not at what it points to.
    return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int open_dir_at(int dir_fd, const std::string& name) {
    int fd;
    do {
        // O_NOFOLLOW makes a link in this place fail instead of being entered. A call interrupted
        // by a signal (EINTR) is retried.
        fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Using "<=" lets the text after the last slash be read. For example, "a//./b/" gives ["a",
    // "b"].
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view c = path.substr(start, slash - start);
        if (!c.empty() && c != ".") out.push_back(c);
        start = slash + 1;
    }
    return out;
}

RestoreTree::RestoreTree(const std::string& destination) {
    // The destination itself is opened without O_NOFOLLOW, so a link given as the destination is
    // followed.
    root_fd_ = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd_ < 0) throw ArksealError::io(errno);
}

RestoreTree::~RestoreTree() {
    close_stack_from(0);
    ::close(root_fd_);
}

void RestoreTree::close_stack_from(std::size_t depth) {
    for (std::size_t i = depth; i < stack_fds_.size(); ++i) ::close(stack_fds_[i]);
    // The min keeps the size unchanged when depth is beyond the stack, and the names are trimmed
    // to match the descriptors.
    stack_fds_.resize(std::min(depth, stack_fds_.size()));
    stack_names_.resize(stack_fds_.size());
}

int RestoreTree::parent_dir(const std::vector<std::string_view>& comps, bool create, const std::string& path) {
    const std::size_t depth = comps.empty() ? 0 : comps.size() - 1;
    std::size_t keep = 0;
    while (keep < depth && keep < stack_names_.size() && stack_names_[keep] == comps[keep]) ++keep;
    close_stack_from(keep);
    for (std::size_t i = keep; i < depth; ++i) {
        // Folder i is opened relative to the folder before it, or to the destination for the first
        // component.
        const int at = i == 0 ? root_fd_ : stack_fds_[i - 1];
        const std::string name(comps[i]);
        int fd = open_dir_at(at, name);
        if (fd < 0 && errno == ENOENT) {
            // A probe stops here and returns -1. The stack then holds only the folders opened so
            // far.
            if (!create) return -1;
            // EEXIST is tolerated because the folder may have appeared between the failed open and
            // the mkdirat; it is then opened again.
            if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) throw ArksealError::io(errno);
            fd = open_dir_at(at, name);
        }
        if (fd < 0) {
            int err = errno;
            // Opening a link fails with ELOOP (from O_NOFOLLOW) or ENOTDIR (from O_DIRECTORY). The
            // fstatat confirms it is a link before refusing; any other cause is reported as a
            // plain I/O error.
            if ((err == ELOOP || err == ENOTDIR) && is_link_at(at, name)) refuse_link(path);
            throw ArksealError::io(err);
        }
        stack_fds_.push_back(fd);
        stack_names_.push_back(name);
    }
    // Depth 0 means the last component lies directly in the destination.
    return depth == 0 ? root_fd_ : stack_fds_[depth - 1];
}

void RestoreTree::create_dir(const std::string& path) {
    auto comps = path_components(path);
    if (comps.empty()) return;  // the destination itself
    int at = parent_dir(comps, true, path);
    const std::string name(comps.back());
    // When mkdirat fails with EEXIST, what is there decides the outcome: a folder is accepted, a
    // link is refused, and anything else fails with EEXIST.
    if (::mkdirat(at, name.c_str(), 0700) == 0) return;
    int err = errno;
    if (err != EEXIST) throw ArksealError::io(err);
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) throw ArksealError::io(errno);
    if (S_ISLNK(st.st_mode)) refuse_link(path);
    if (!S_ISDIR(st.st_mode)) throw ArksealError::io(EEXIST);
}

int RestoreTree::create_file(const std::string& path) {
    auto comps = path_components(path);
    if (comps.empty()) throw ArksealError::io(EISDIR);
    int at = parent_dir(comps, true, path);
    const std::string name(comps.back());
    // O_NONBLOCK: a FIFO planted at the path must not stall the restore.
    int fd;
    do {
        // O_TRUNC empties an existing file. O_NOFOLLOW turns a link at the name into ELOOP.
        fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int err = errno;
        if (err == ELOOP) refuse_link(path);
        throw ArksealError::io(err);
    }
    struct stat st;
    // A FIFO or device opened here is closed and rejected with EEXIST.
    int err = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EEXIST);  // only plain files are written
    if (err != 0) {
        ::close(fd);
        throw ArksealError::io(err);
    }
    int flags = ::fcntl(fd, F_GETFL);
    // Non-blocking mode is cleared so that later writes block normally. If the flags cannot be
    // read, they are left as they are.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool RestoreTree::file_exists(const std::string& path) {
    auto comps = path_components(path);
    if (comps.empty()) return false;
    int at = parent_dir(comps, false, path);
    if (at < 0) return false;
    struct stat st;
    // Anything except a folder counts, including a symbolic link, since fstatat does not follow
    // it.
    return ::fstatat(at, std::string(comps.back()).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
}

int RestoreTree::create_renamed_file(const std::string& path, std::string& renamed) {
    auto comps = path_components(path);
    if (comps.empty()) throw ArksealError::io(EISDIR);
    int at = parent_dir(comps, true, path);
    const std::string name(comps.back());
    // "report.tar.gz" becomes "report (1).tar.gz"; a leading dot is part of the name.
    const std::size_t dot = name.find('.', 1);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // The folder is the caller's path with the last name cut off. For example, "docs/a.txt" gives
    // "docs/", and the renamed path is "docs/a (1).txt".
    const std::string folder = path.substr(0, path.size() - std::string_view(comps.back()).size());
    for (int n = 1;; ++n) {
        const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        int fd;
        do {
            // With O_EXCL, any existing name, a link included, fails with EEXIST, and the next n
            // is tried.
            fd = ::openat(at, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            renamed = folder + candidate;
            return fd;
        }
        if (errno != EEXIST) throw ArksealError::io(errno);
    }
}

void RestoreTree::apply_metadata(const FileEntry& entry) { apply_metadata(entry, entry.path); }

void RestoreTree::apply_metadata(const FileEntry& entry, const std::string& path) {
    auto comps = path_components(path);
    int fd;
    if (comps.empty()) {
        // An empty path means the destination itself. It is duplicated so that the close at the
        // end leaves root_fd_ open.
        fd = ::dup(root_fd_);
    } else {
        int at = parent_dir(comps, false, path);
        if (at < 0) return;
        const std::string name(comps.back());
        // O_RDONLY also opens folders. O_NONBLOCK keeps a FIFO at the path from blocking the open.
        fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP) return;  // gone, or a link: never followed
            throw ArksealError::io(errno);
        }
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw ArksealError::io(err);
    }
    (void)::fchmod(fd, static_cast<mode_t>(entry.mode) & kPermissionBits);
    timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is, while the modification time is taken from the
    // entry.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(entry.modified.seconds);
    times[1].tv_nsec = static_cast<long>(entry.modified.nanos);
    (void)::futimens(fd, times);
    ::close(fd);
}

}  // namespace k5::arkseal
