#include "remote/sftp/sftp_sessions.hpp"

#include <mutex>
#include <shared_mutex>

#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

std::shared_ptr<SftpClient> get_sftp_session(SSHManager& manager, const std::string& session_id) {
    {
        std::shared_lock lock(manager.sftp_sessions.lock);
        auto it = manager.sftp_sessions.map.find(session_id);
        if (it != manager.sftp_sessions.map.end()) return it->second;
    }
    auto client = SftpClient::open(*manager.connection(session_id));
    // Two first uses at once both open a client; the later one keeps the place.
    std::unique_lock lock(manager.sftp_sessions.lock);
    manager.sftp_sessions.map.insert_or_assign(session_id, client);
    return client;
}

std::shared_ptr<SftpClient> create_sftp_session(SSHManager& manager, const std::string& session_id) {
    return SftpClient::open(*manager.connection(session_id));
}

}  // namespace k5
