#include "remote/ssh/known_hosts.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/os_error.hpp"
#include "core/unique_fd.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool names_host(std::string_view patterns, std::string_view name) {
    while (!patterns.empty()) {
        auto comma = patterns.find(',');
        if (iequals(patterns.substr(0, comma), name)) return true;
        if (comma == std::string_view::npos) break;
        patterns.remove_prefix(comma + 1);
    }
    return false;
}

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

std::string KnownHosts::entry_name(const std::string& host, std::uint16_t port) {
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

KnownHosts::Verdict KnownHosts::check(const std::string& host, std::uint16_t port, const std::string& key_type,
                                      const std::string& key_base64, const Fallback& fallback) const {
    bool unusable = host.empty();
    for (char c : host)
        unusable = unusable || static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '#' || c == 0x7f;
    if (unusable) throw SshFailure("the host name cannot be recorded with its key");
    const std::string name = entry_name(host, port);

    UniqueFd fd(::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (fd.get() < 0) throw SshFailure("cannot open the known hosts file: " + os_error_text(errno));
    // One check-and-record at a time, across threads and processes.
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR) throw SshFailure("cannot lock the known hosts file: " + os_error_text(errno));

    std::istringstream lines(read_all(fd.get()));
    bool known_host = false;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string hosts, type, blob;
        if (!(fields >> hosts >> type >> blob)) continue;
        if (hosts[0] == '#' || hosts[0] == '@' || hosts[0] == '|') continue;
        if (!names_host(hosts, name)) continue;
        if (type == key_type && blob == key_base64) return Verdict::Trusted;
        known_host = true;
    }
    if (known_host) return Verdict::Changed;
    if (fallback)
        if (auto verdict = fallback()) return *verdict;

    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 0777) != 0600) ::fchmod(fd.get(), 0600);
    std::string entry = name + " " + key_type + " " + key_base64 + "\n";
    if (st.st_size > 0) {
        // A file whose last line lacks its line break must not have our entry glued onto it.
        char last = '\n';
        if (::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') entry.insert(entry.begin(), '\n');
    }
    ssize_t n = ::write(fd.get(), entry.data(), entry.size());
    if (n != static_cast<ssize_t>(entry.size()))
        throw SshFailure("cannot record the host key: " + os_error_text(n < 0 ? errno : EIO));
    return Verdict::Recorded;
}

}  // namespace k5
