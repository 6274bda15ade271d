#pragma once
// Which way each SSH session's files are reached: over SFTP, or over SCP and commands once the server has
// refused the "sftp" subsystem (or the program behind it failed to start). The choice is made on the
// session's first file operation and kept for the session's life.
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "remote/transfer/remote_files.hpp"

namespace k5 {

class SSHManager;
class AppError;

// The server would not give us SFTP: the subsystem was refused, or its program did not answer the version
// exchange (Dropbear runs a missing sftp-server and the channel just closes).
bool sftp_refused(const AppError& e);

class FileSessions {
public:
    explicit FileSessions(std::shared_ptr<SSHManager> manager) : manager_(std::move(manager)) {}

    // The session's files. Throws AppError NotFound "SSH session not found: {}" and the SSH errors of
    // opening an SFTP client other than a refusal.
    std::shared_ptr<RemoteFiles> open(const std::string& session_id);

private:
    std::shared_ptr<SSHManager> manager_;
    std::mutex lock_;
    std::set<std::string> scp_;  // sessions whose server has no SFTP
};

}  // namespace k5
