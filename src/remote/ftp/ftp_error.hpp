#pragma once
#include <stdexcept>
#include <string>

namespace k5::ftp {

// A failure of the FTP client. what() is the client's error text, which the session and file
// operations put inside their own messages ("Failed to connect: {}", "Failed to download: {}", ...).
class FtpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kInvalidSyntax = "Response contains an invalid syntax";

// "Connection error: <system text>"
FtpError connection_error(int err);
// The peer ended the stream where more was expected.
FtpError connection_closed();

}  // namespace k5::ftp
