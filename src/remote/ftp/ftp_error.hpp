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

// A wait given up because a stop was asked for: the session was closed or, for a transfer, it was
// cancelled (which the transfer reports as such).
class FtpStopped : public FtpError {
public:
    FtpStopped() : FtpError("Connection error: the session was closed") {}
};

// A wait that ran into the overall deadline of its exchange; the text names the limit.
class FtpOverallLimit : public FtpError {
public:
    using FtpError::FtpError;
};

// A failure on this machine's side of a transfer (the local file), which no reply of the server explains.
class FtpLocalError : public FtpError {
public:
    using FtpError::FtpError;
};

inline constexpr const char* kInvalidSyntax = "Response contains an invalid syntax";

// A line longer than the reader allows.
class FtpLineTooLong : public FtpError {
public:
    FtpLineTooLong() : FtpError(kInvalidSyntax) {}
};

// "Connection error: <system text>"
FtpError connection_error(int err);
// The peer ended the stream where more was expected.
FtpError connection_closed();

}  // namespace k5::ftp
