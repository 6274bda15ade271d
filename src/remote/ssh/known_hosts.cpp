/*
 * Checks and adds entries in the app's own known-hosts file. Lookups go through known_host_keys
 * with no lock. record takes an exclusive flock on the opened file, reads the whole file, and then
 * either reports the key of that type already recorded or appends one entry line.
 */
#include "remote/ssh/known_hosts.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {

// Reads from the descriptor's current offset to end of file and retries reads interrupted by a
// signal. Just after open the offset is 0, because O_APPEND moves it only when writing.
std::string read_all(int fd) {
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SshFailure("cannot read the known hosts file: " + os_error_text(errno));
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<KnownHostKey> KnownHosts::keys(const std::string& host, std::uint16_t port) const {
    return known_host_keys(file_, host, port);
}

KnownHosts::Recorded KnownHosts::record(const std::string& host, std::uint16_t port, const std::string& key_type,
                                        const std::string& key_base64) const {
    // A byte at or below space, a comma, '#' or DEL would split the entry, add another host
    // pattern or turn the line into a comment; an empty host would name nothing.
    bool unusable = host.empty();
    for (char c : host)
        unusable = unusable || static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '#' || c == 0x7f;
    if (unusable) throw SshFailure("the host name cannot be recorded with its key");
    const std::string name = known_hosts_name(host, port);

    UniqueFd fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw SshFailure("cannot open the known hosts file: " + os_error_text(errno));
    // One check-and-record at a time, across threads and processes.
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) throw SshFailure("cannot lock the known hosts file: " + os_error_text(errno));

    // Only unmarked lines of the same key type decide, and the first one found returns, so a
    // second line of that type is never written.
    for (const auto& key : known_host_keys_in(read_all(fd.get()), name)) {
        if (key.marker != KnownHostKey::Marker::None || key.type != key_type) continue;
        return key.base64 == key_base64 ? Recorded::AlreadyThere : Recorded::OtherKeyOfType;
    }

    struct stat st {};
    // A file created earlier with other permission bits is set back to 0600. If fstat fails, st
    // stays zeroed, so the line-break check below is skipped.
    if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 0777) != 0600) ::fchmod(fd.get(), 0600);
    std::string entry = name + " " + key_type + " " + key_base64 + "\n";
    if (st.st_size > 0) {
        // A file whose last line lacks its line break must not have our entry glued onto it.
        char last = '\n';
        if (::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') entry.insert(entry.begin(), '\n');
    }
    // O_APPEND puts the entry at the end of the file. A short write counts as a failure, reported
    // as EIO when errno was not set.
    ssize_t n = ::write(fd.get(), entry.data(), entry.size());
    if (n != static_cast<ssize_t>(entry.size()))
        throw SshFailure("cannot record the host key: " + os_error_text(n < 0 ? errno : EIO));
    return Recorded::Added;
}

}  // namespace k5
