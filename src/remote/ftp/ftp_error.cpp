/*
 * Builds the two "Connection error:" failures: from a system error number, or for a stream the
 * server ended.
 */
#include "remote/ftp/ftp_error.hpp"

#include "core/os_error.hpp"

namespace k5::ftp {

FtpError connection_error(int err) { return FtpError("Connection error: " + os_error_text(err)); }

FtpError connection_closed() { return FtpError("Connection error: connection closed by the server"); }

}  // namespace k5::ftp
