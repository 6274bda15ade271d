#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace k5 {

// The app's record of SSH host keys: one file in OpenSSH known_hosts format (mode 0600), one entry per
// host and port ("host" for port 22, "[host]:port" otherwise). Safe to use from several threads and processes.
class KnownHosts {
public:
    enum class Verdict { Trusted, Recorded, Changed };

    explicit KnownHosts(std::filesystem::path file) : file_(std::move(file)) {}

    // Asked, under the file's lock, about a host this file has no record of: a verdict is answered as it
    // is and nothing is written; nullopt lets the key be recorded.
    using Fallback = std::function<std::optional<Verdict>()>;

    // Trust on first use: a key equal to the recorded one is Trusted; a host without a record goes to
    // `fallback`, then gets this key recorded (Recorded); any other key is Changed and nothing is written.
    // Throws SshFailure when the file cannot be read or written, or the host cannot be written as an entry.
    Verdict check(const std::string& host, std::uint16_t port, const std::string& key_type,
                  const std::string& key_base64, const Fallback& fallback = {}) const;

    const std::filesystem::path& file() const { return file_; }
    static std::string entry_name(const std::string& host, std::uint16_t port);

private:
    std::filesystem::path file_;
};

}  // namespace k5
