/*
 * POSIX file helpers: an atomic replace through a synced temporary file and rename, a 0700 folder
 * check, a test that a name stays one entry, size text, and a bounded whole-file read. Failures
 * carry the system's errno as std::system_error, or a reason as FileReadError.
 */
#include "core/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/ids.hpp"
#include "core/os_error.hpp"
#include "core/unique_fd.hpp"

namespace k5 {

void write_file_atomic(const std::filesystem::path& path, const std::string& content, unsigned mode) {
    auto tmp = path;
    // The temporary name is the target plus ".tmp-" and eight characters of a fresh UUID. It sits
    // in the same folder, so the later rename stays within one filesystem.
    tmp += ".tmp-" + new_uuid_v4().substr(0, 8);
    // O_EXCL makes open fail rather than reuse a file that already has that name.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    // Closes the descriptor, removes the temporary file and throws. The target stays untouched on
    // any failure before the rename.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw std::system_error(err, std::generic_category());
    };
    if (::fchmod(fd, mode) != 0) fail(errno);  // whatever the umask
    std::size_t off = 0;
    while (off < content.size()) {
        ssize_t n = ::write(fd, content.data() + off, content.size() - off);
        if (n < 0) {
            // write may stop short, so the loop resumes at off. An interruption by a signal simply
            // retries.
            if (errno == EINTR) continue;
            fail(errno);
        }
        off += static_cast<std::size_t>(n);
    }
    // Syncs before the rename, so the name never points at content still in flight.
    if (::fsync(fd) != 0) fail(errno);
    // close is handled apart from fail(), so the descriptor is never closed twice.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw std::system_error(err, std::generic_category());
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw std::system_error(err, std::generic_category());
    }
}

void make_private_directory(const std::filesystem::path& folder) {
    auto fail = [](int err) { throw std::system_error(err, std::generic_category()); };
    std::error_code ec;
    // Parents get the default mode; only the last component is forced to 0700.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) fail(ec.value());
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // mkdir's mode is masked by the umask, so chmod sets 0700 explicitly.
        if (::chmod(folder.c_str(), 0700) != 0) fail(errno);
        return;
    }
    if (errno != EEXIST) fail(errno);
    struct stat st {};
    // lstat does not follow links, so a symlink at this path fails the folder test below.
    if (::lstat(folder.c_str(), &st) != 0) fail(errno);
    // An existing entry that is not a folder, or not owned by the effective user, is refused with
    // EEXIST.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) fail(EEXIST);
    if (::chmod(folder.c_str(), 0700) != 0) fail(errno);
}

bool is_plain_entry_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 keeps the NUL inside the set; a plain literal would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string byte_size_text(std::uint64_t bytes) {
    // Only exact multiples get a unit: 2097152 gives "2 MiB", 2048 gives "2 KiB", and 1536 gives
    // "1536 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string read_whole_file(const std::filesystem::path& path, std::uint64_t limit) {
    // Non-blocking, so opening a FIFO does not wait for a writer; it is refused below like any non-file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) throw FileReadError(os_error_text(errno));
    struct stat st;
    // Uses fstat on the opened descriptor, so the file checked is the one that gets read.
    if (::fstat(fd.get(), &st) != 0) throw FileReadError(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) throw FileReadError(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) throw FileReadError("not a regular file");
    auto too_big = [&] { return FileReadError("larger than the " + byte_size_text(limit) + " limit"); };
    // Refuses early from the reported size; the loop checks again because the file may grow while
    // it is read.
    if (static_cast<std::uint64_t>(st.st_size) > limit) throw too_big();
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileReadError(os_error_text(errno));
        }
        if (n == 0) return out;
        // Checks before appending, so out never holds more than limit bytes.
        if (out.size() + static_cast<std::size_t>(n) > limit) throw too_big();
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace k5
