#pragma once
// The SFTP clients of a profile's SSH sessions: the cached one per session (kept by the SSHManager) and
// private ones.
#include <memory>
#include <string>

#include "remote/sftp/sftp_client.hpp"

namespace k5 {

class SSHManager;

// The session's cached client, opened and cached on first use. A cached client outlives its session's
// disconnect: its requests then fail with the engine's closed-session text. Throws AppError NotFound
// "SSH session not found: {}" (no session and no cached client) or the SSH errors of SftpClient::open.
std::shared_ptr<SftpClient> get_sftp_session(SSHManager& manager, const std::string& session_id);
// A folder of the session, listed on a cached client of its own (beside the one above), so a listing never
// waits for a transfer and repeated listings reuse one channel. When that channel has ended, one new client
// is tried, whose opening fails with the connection's own error when the session is gone. The errors of
// get_sftp_session and SftpClient::list_dir.
std::vector<FileEntry> list_session_directory(SSHManager& manager, const std::string& session_id,
                                              const std::string& path);
// A new client nobody else holds, never cached; it closes when the caller lets go of it.
std::shared_ptr<SftpClient> create_sftp_session(SSHManager& manager, const std::string& session_id);

}  // namespace k5
