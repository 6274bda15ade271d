#include "remote/sftp/sftp_sessions.hpp"

#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

std::shared_ptr<SftpClient> get_sftp_session(SSHManager& manager, const std::string& session_id) {
    return manager.cached_sftp_client(session_id);
}

std::shared_ptr<SftpClient> get_listing_session(SSHManager& manager, const std::string& session_id) {
    return manager.cached_sftp_client(session_id, SftpUse::Listings);
}

std::shared_ptr<SftpClient> create_sftp_session(SSHManager& manager, const std::string& session_id) {
    return SftpClient::open(*manager.connection(session_id));
}

}  // namespace k5
