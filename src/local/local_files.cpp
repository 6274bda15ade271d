/*
 * Local-filesystem operations: listing a directory with sizes, time text and octal permissions,
 * finding the home directory, reading and writing whole files, creating folders with their
 * parents, and renaming and deleting. Most failures become a PlainError whose text is a fixed
 * prefix followed by the OS error text, built by fail(). read_file wraps the reader's own error
 * text in the same way. Each operation stops at its first failure.
 */
#include "local/local_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "core/app_error.hpp"
#include "core/file_io.hpp"
#include "core/os_error.hpp"
#include "core/time_text.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "local/user_account.hpp"

namespace k5::local_files {

namespace {

[[noreturn]] void fail(const char* what, int err) { throw PlainError(std::string(what) + ": " + os_error_text(err)); }

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The last second the listing's calendar can show: 262143-12-31 23:59:59 UTC.
constexpr std::int64_t kLastCalendarSecond = 8'210'298'412'799;

// Times outside 0 to kLastCalendarSecond show as "Unknown" rather than reaching the formatter; a
// pre-1970 mtime of -1 gives "Unknown".
std::string modified_text(const struct stat& st) {
    std::int64_t s = st.st_mtim.tv_sec;
    if (s < 0 || s > kLastCalendarSecond) return "Unknown";
    return format_file_time(s);
}

// "/tmp" with "a" gives "/tmp/a", "/" with "a" gives "/a", and an empty dir gives just "a".
std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Only the nine permission bits, in octal with no leading zero: mode 0100644 gives "644". The
// longest result, "777", fits the buffer.
std::string permissions_text(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(mode & 0777));
    return buf;
}

// mkdir -p: tries the path first, and walks up only when a parent is missing.
int make_dirs(const std::filesystem::path& p) {
    auto is_dir = [](const std::filesystem::path& q) {
        struct stat st;
        return ::stat(q.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    // Returns 0 or an errno. A failure other than ENOENT still succeeds when a directory already
    // stands there, as with EEXIST.
    if (p.empty()) return 0;
    if (::mkdir(p.c_str(), 0777) == 0) return 0;
    int err = errno;
    if (err != ENOENT) return is_dir(p) ? 0 : err;
    std::filesystem::path parent = p.parent_path();
    // At the root the parent equals the path, so recursion stops there with ENOENT.
    if (parent == p) return err;
    if (int e = make_dirs(parent)) return e;
    // Tried again once the parents exist; if another creator got there first, the directory being
    // present counts as success.
    if (::mkdir(p.c_str(), 0777) == 0) return 0;
    err = errno;
    return is_dir(p) ? 0 : err;
}

}  // namespace

std::vector<FileEntry> list_directory(const std::string& path) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) fail("Failed to read directory", errno);
    std::vector<FileEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on an error, so errno is cleared first and only
        // a set errno counts as a failure.
        errno = 0;
        const dirent* d = ::readdir(dir.get());
        if (!d) {
            if (errno != 0) fail("Failed to read directory entry", errno);
            break;
        }
        std::string raw = d->d_name;
        if (raw == "." || raw == "..") continue;
        struct stat st;
        // Stats relative to the open directory without following links, so a symlink is listed as
        // itself. An entry whose stat fails ends the whole listing.
        if (::fstatat(::dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            fail("Failed to get metadata", errno);
        // Name and path become valid UTF-8 lossily; the path is joined from the raw bytes first.
        entries.push_back({utf8_lossy(raw), utf8_lossy(join(path, raw)), static_cast<std::uint64_t>(st.st_size),
                           modified_text(st), S_ISDIR(st.st_mode), permissions_text(st.st_mode)});
    }
    sort_entries(entries);
    return entries;
}

std::string home_directory() {
    // HOME wins when it is set and non-empty; otherwise the account's home is used.
    if (const char* home = std::getenv("HOME"); home && *home) return utf8_lossy(home);
    if (std::string home = current_user_account().home; !home.empty()) return utf8_lossy(home);
    throw PlainError("Failed to get home directory");
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    try {
        std::string bytes = read_whole_file(path, kReadFileLimit);
        return {bytes.begin(), bytes.end()};
    } catch (const FileReadError& e) {
        throw PlainError(std::string("Failed to read file: ") + e.what());
    }
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& content) {
    // Creates the file or truncates it; the process umask filters the 0666 mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("Failed to write file", errno);
    int err = 0;
    // Loops over short writes and retries EINTR. Any other error stops the loop, but the file is
    // still closed.
    for (std::size_t done = 0; done < content.size() && err == 0;) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n >= 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            err = errno;
    }
    // A failed close can be the first report of a failed write.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err) fail("Failed to write file", err);
}

void create_folder(const std::string& path) {
    if (int err = make_dirs(path)) fail("Failed to create folder", err);
}

void rename_file(const std::string& old_path, const std::string& new_path) {
    if (::rename(old_path.c_str(), new_path.c_str()) != 0) fail("Failed to rename file", errno);
}

void delete_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) fail("Failed to delete file", errno);
}

// Stops at the first failure, and the paths before it stay deleted.
void delete_paths(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        // The entry itself, so a dangling link is removed rather than reported missing.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) fail("Failed to get metadata", errno);
        if (S_ISDIR(st.st_mode)) {
            std::error_code ec;
            // Reached only for a real directory, because lstat does not report a link to a
            // directory as one; the link itself goes through delete_file.
            std::filesystem::remove_all(path, ec);
            if (ec) fail("Failed to delete directory", ec.value());
        } else {
            delete_file(path);
        }
    }
}

}  // namespace k5::local_files
