#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "remote/ssh/openssh_known_hosts.hpp"

namespace k5 {

// The app's record of SSH host keys: one file in OpenSSH known_hosts format (mode 0600), one entry per
// host, port and key type ("host" for port 22, "[host]:port" otherwise). Safe to use from several
// threads and processes.
class KnownHosts {
public:
    explicit KnownHosts(std::filesystem::path file) : file_(std::move(file)) {}

    // The lines that name host:port, read as OpenSSH reads them.
    std::vector<KnownHostKey> keys(const std::string& host, std::uint16_t port) const;

    enum class Recorded { Added, AlreadyThere, OtherKeyOfType };
    // Records a key the user trusted, under the file's lock. A key of the same type recorded meanwhile
    // (by another connect) is never replaced: OtherKeyOfType, and nothing is written.
    // Throws SshFailure when the file cannot be read or written, or the host cannot be written as an entry.
    Recorded record(const std::string& host, std::uint16_t port, const std::string& key_type,
                    const std::string& key_base64) const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace k5
