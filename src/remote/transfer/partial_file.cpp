#include "remote/transfer/partial_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_error.hpp"
#include "core/os_error.hpp"

namespace k5 {

namespace {

[[noreturn]] void local_failure(const char* message, int err) {
    throw AppError::ssh(std::string(message) + ": " + os_error_text(err));
}

}  // namespace

PartialFile::PartialFile(const std::string& final_path)
    : final_path_(final_path),
      path_(final_path + ".k5part"),
      // Non-blocking: a named pipe in its place must not stall the open.
      fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)) {
    // A throw here leaves whatever is under that name alone: it is not (or not only) ours.
    if (fd_.get() < 0) local_failure("Failed to create local file", errno);
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) local_failure("Failed to create local file", EEXIST);
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0)
        throw AppError::ssh("Failed to create local file: another transfer is writing " + path_);
    size_ = static_cast<std::uint64_t>(st.st_size);
    // A file replaced keeps its permissions (a private one stays private).
    if (::stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_.get(), st.st_mode & 07777);
}

PartialFile::~PartialFile() {
    if (!committed_ && !keep_) ::unlink(path_.c_str());
}

void PartialFile::start_at(std::uint64_t offset) {
    if (::ftruncate(fd_.get(), static_cast<off_t>(offset)) != 0 ||
        ::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        local_failure("Failed to write to local file", errno);
}

void PartialFile::append(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd_.get(), p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            local_failure("Failed to write to local file", errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void PartialFile::commit() {
    // Every byte went out with write(2), so it is with the system already; only the close is left.
    if (::close(fd_.release()) != 0 && errno != EINTR) local_failure("Failed to flush local file", errno);
    if (::rename(path_.c_str(), final_path_.c_str()) != 0) local_failure("Failed to create local file", errno);
    committed_ = true;
}

}  // namespace k5
