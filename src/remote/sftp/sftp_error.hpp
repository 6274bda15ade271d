#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace k5::sftp {

// A failed SFTP request. what() is the engine's own text ("No such file: No such file", "Timeout",
// "session closed", ...), which callers put under their step's message.
class SftpError : public std::runtime_error {
public:
    explicit SftpError(const std::string& text, int status = -1) : std::runtime_error(text), status_(status) {}
    // The status code of a status reply, or -1 when the failure was not one.
    int status() const { return status_; }

private:
    int status_;
};

// "Ok", "Eof", "No such file", ... for codes 0 to 8; "Unknown status {code}" beyond.
std::string status_name(std::uint32_t code);

}  // namespace k5::sftp
