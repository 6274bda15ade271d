#include "core/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/unique_fd.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {
// Takes every bit beyond the owner's read and write (and search, for a folder) off an entry; links are
// left alone. Nothing is widened.
void narrow(const fs::path& p) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    mode_t narrowed = st.st_mode & (S_ISDIR(st.st_mode) ? 0700 : 0600);
    if ((st.st_mode & 07777) != narrowed) ::chmod(p.c_str(), narrowed);
}
}  // namespace

void ensure_private_directory(const fs::path& dir) {
    if (dir.empty()) return;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) throw std::system_error(errno, std::generic_category());
        if (dir.has_parent_path() && dir.parent_path() != dir) {
            std::error_code ec;
            if (!fs::is_directory(dir.parent_path(), ec)) ensure_private_directory(dir.parent_path());
        }
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw std::system_error(errno, std::generic_category());
        if (::stat(dir.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category());
    }
    if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category());
    if ((st.st_mode & 07777) != 0700) ::chmod(dir.c_str(), 0700);  // a folder of someone else's stays theirs
}

void ensure_private_database_file(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat st;
    // SQLite gives the journal files it creates the database file's own mode.
    if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600)
        ::fchmod(fd.get(), 0600);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path side = file;
        side += suffix;
        narrow(side);
    }
}

void narrow_private_tree(const fs::path& root) {
    std::error_code ec;
    narrow(root);
    if (!fs::is_directory(fs::symlink_status(root, ec))) return;
    // Folders are narrowed before their contents are listed, so nothing is left widened behind a failure.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        narrow(it->path());
}

}  // namespace k5
