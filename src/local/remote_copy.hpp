#pragma once
#include <memory>
#include <string>

namespace k5 {

class SSHManager;
class SftpClient;

// A fresh SFTP session on one SSH session of the profile, for copying whole files each way. It is not
// shared with the file manager and closes when this goes.
class RemoteFileCopy {
public:
    // Throws AppError NotFound "SSH session not found: {}" for an unknown id, or the SSH error of starting SFTP.
    RemoteFileCopy(SSHManager& ssh, const std::string& session_id);
    ~RemoteFileCopy();
    RemoteFileCopy(const RemoteFileCopy&) = delete;
    RemoteFileCopy& operator=(const RemoteFileCopy&) = delete;

    // Creates or truncates the local file and copies the remote one into it. Throws AppError SSH.
    void download(const std::string& remote_path, const std::string& local_path);
    // Replaces the remote file's content with the local file's. Throws AppError SSH.
    void upload(const std::string& local_path, const std::string& remote_path);

private:
    std::shared_ptr<SftpClient> sftp_;
};

}  // namespace k5
