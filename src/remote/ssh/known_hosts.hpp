#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace k5 {

// The app's record of SSH host keys: one file in OpenSSH known_hosts format (mode 0600), one entry per
// host and port ("host" for port 22, "[host]:port" otherwise). Safe to use from several threads and processes.
class KnownHosts {
public:
    enum class Verdict { Trusted, Recorded, Changed };

    explicit KnownHosts(std::filesystem::path file) : file_(std::move(file)) {}

    // Trust on first use: a key equal to the recorded one is Trusted; a host without a record gets this key
    // recorded (Recorded); any other key is Changed and nothing is written. Throws SshFailure when the file
    // cannot be read or written, or the host cannot be written as an entry.
    Verdict check(const std::string& host, std::uint16_t port, const std::string& key_type,
                  const std::string& key_base64) const;

    const std::filesystem::path& file() const { return file_; }
    static std::string entry_name(const std::string& host, std::uint16_t port);

private:
    std::filesystem::path file_;
};

}  // namespace k5
