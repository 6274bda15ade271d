/*
 * Chooses how a session's files are reached: a session already in the shared set goes straight to
 * SCP, and any other first tries to open an SFTP client. Only a refusal on a still-open connection
 * adds the session to the set, so later calls skip the attempt.
 */
#include "remote/scp/file_sessions.hpp"

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "remote/scp/scp_files.hpp"
#include "remote/sftp/sftp_files.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

// Only these two detail prefixes count as a refusal; open rethrows any other SFTP error.
bool sftp_refused(const AppError& e) {
    const std::string& d = e.detail();
    return d.starts_with("Failed to create SFTP session") || d.starts_with("Failed to request SFTP subsystem");
}

std::shared_ptr<RemoteFiles> FileSessions::open(const std::string& session_id) {
    {
        std::lock_guard lock(lock_);
        if (scp_.count(session_id)) return std::make_shared<ScpFiles>(manager_, session_id);
    }
    try {
        manager_->cached_sftp_client(session_id, SftpUse::Listings);
        return std::make_shared<SftpFiles>(manager_, session_id);
    } catch (const AppError& e) {
        // A connection that has ended refuses everything: that is not the server's answer about SFTP.
        if (!sftp_refused(e) || manager_->connection(session_id)->is_closed()) throw;
        log_err("SFTP refused on session " + session_id + ", using SCP: " + e.detail());
    }
    std::lock_guard lock(lock_);
    scp_.insert(session_id);
    return std::make_shared<ScpFiles>(manager_, session_id);
}

}  // namespace k5
