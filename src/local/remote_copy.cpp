/*
 * Checks that the SSH session id is known, looking it up in the manager's session map under a
 * shared lock, and for a known id still ends in an SSH error saying SFTP is not available in this
 * build.
 */
#include "local/remote_copy.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/app_error.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

RemoteFileCopy::RemoteFileCopy(SSHManager& ssh, const std::string& session_id) {
    std::shared_lock lock(ssh.sessions.lock);
    // An unknown id is reported as NotFound, before and apart from the SFTP error.
    if (!ssh.sessions.map.count(session_id)) throw AppError::not_found("SSH session not found: " + session_id);
    throw AppError::ssh("Failed to start SFTP: not available in this build");
}

RemoteFileCopy::~RemoteFileCopy() = default;

void RemoteFileCopy::download(const std::string&, const std::string&) {}
void RemoteFileCopy::upload(const std::string&, const std::string&) {}

}  // namespace k5
