/*
 * Turns an errno value into the two texts OS failures are shown in. The plain one is the strerror
 * description followed by the number. The debug one adds a category name from a fixed errno table
 * and passes the description through debug_quote.
 */
#include "core/os_error.hpp"

#include <cerrno>
#include <cstring>

#include "core/app_error.hpp"

namespace k5 {

namespace {
// EACCES and EPERM share one name, and any code not listed here gives "Uncategorized".
const char* errno_kind(int err) {
    switch (err) {
        case ENOENT:
            return "NotFound";
        case EACCES:
        case EPERM:
            return "PermissionDenied";
        case EEXIST:
            return "AlreadyExists";
        case ENOTDIR:
            return "NotADirectory";
        case EISDIR:
            return "IsADirectory";
        case ENOTEMPTY:
            return "DirectoryNotEmpty";
        case EROFS:
            return "ReadOnlyFilesystem";
        case ENOSPC:
            return "StorageFull";
        case EINVAL:
            return "InvalidInput";
        case ECONNREFUSED:
            return "ConnectionRefused";
        case ECONNRESET:
            return "ConnectionReset";
        case ETIMEDOUT:
            return "TimedOut";
        case EPIPE:
            return "BrokenPipe";
        case EINTR:
            return "Interrupted";
        case EAGAIN:
            return "WouldBlock";
        case EADDRINUSE:
            return "AddrInUse";
        case EADDRNOTAVAIL:
            return "AddrNotAvailable";
        case ENAMETOOLONG:
            return "InvalidFilename";
        case EXDEV:
            return "CrossesDevices";
        case ELOOP:
            return "FilesystemLoop";
        default:
            return "Uncategorized";
    }
}
}  // namespace

std::string os_error_text(int err) {
    // With glibc, ENOENT gives "No such file or directory (os error 2)".
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string os_error_debug(int err) {
    // The code, the kind and the message are built from the same err, so the three parts always
    // describe one error.
    return "Os { code: " + std::to_string(err) + ", kind: " + errno_kind(err) +
           ", message: " + debug_quote(std::strerror(err)) + " }";
}

}  // namespace k5
