/*
 * Looks up or opens SFTP clients for a session through the SSHManager's cache; a listing whose
 * cached client has ended is retried once on a newly cached one.
 */
#include "remote/sftp/sftp_sessions.hpp"

#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

std::shared_ptr<SftpClient> get_sftp_session(SSHManager& manager, const std::string& session_id) {
    return manager.cached_sftp_client(session_id);
}

std::vector<FileEntry> list_session_directory(SSHManager& manager, const std::string& session_id,
                                              const std::string& path) {
    auto client = manager.cached_sftp_client(session_id, SftpUse::Listings);
    try {
        return client->list_dir(path);
    } catch (const AppError&) {
        // Only an ended channel earns the retry; any other error, such as a missing folder, passes
        // through unchanged.
        if (!client->ended()) throw;
        manager.forget_sftp_client(session_id, SftpUse::Listings, client);
    }
    return manager.cached_sftp_client(session_id, SftpUse::Listings)->list_dir(path);
}

std::shared_ptr<SftpClient> create_sftp_session(SSHManager& manager, const std::string& session_id) {
    return SftpClient::open(*manager.connection(session_id));
}

}  // namespace k5
