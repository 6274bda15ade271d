/*
 * Declares SftpFiles, the RemoteFiles implementation that reports mode "sftp" and holds a shared
 * SSHManager, a session id and an optional client of its own.
 */
#pragma once
// A session's files over our SFTP engine: the session's cached clients (listings on their own one).
#include <memory>
#include <string>

#include "remote/transfer/remote_files.hpp"

namespace k5 {

class SSHManager;
class SftpClient;

class SftpFiles final : public RemoteFiles {
public:
    // With `own`, every operation runs on that client instead of the session's cached one.
    SftpFiles(std::shared_ptr<SSHManager> manager, std::string session_id, std::shared_ptr<SftpClient> own = nullptr);

    const char* mode() const override { return "sftp"; }
    std::shared_ptr<SshConnection> connection() override;
    std::vector<FileEntry> list(const std::string& dir) override;
    std::vector<RemoteNode> nodes(const std::string& dir) override;
    void download_file(const std::string& from, const std::string& to, const TransferControl& c) override;
    void upload_file(const std::string& from, const std::string& to, const TransferControl& c) override;
    std::vector<SkippedEntry> download_dir(const std::string& from, const std::string& to,
                                           const TransferControl& c) override;
    std::vector<SkippedEntry> upload_dir(const std::string& from, const std::string& to,
                                         const TransferControl& c) override;
    bool make_directory(const std::string& path) override;
    void remove_file(const std::string& path) override;
    void remove_directory(const std::string& path) override;
    std::uint64_t remove_tree(const std::string& path, bool dry_run) override;
    void rename(const std::string& from, const std::string& to) override;
    std::string read_file(const std::string& path, std::stop_token stop) override;
    void write_file(const std::string& path, const std::string& content) override;
    void set_modified(const std::string& path, std::int64_t mtime) override;
    void upload_files(const std::vector<FileUpload>& files, const TransferControl& c,
                      const std::function<void(std::size_t)>& done) override;
    // Returns a new SftpFiles over the client that the current client's open_sibling() gives,
    // sharing the same manager and session id.
    std::shared_ptr<RemoteFiles> sibling() override;

private:
    // Returns own_ when it is set; otherwise it asks the manager for the session's cached client
    // on every call.
    std::shared_ptr<SftpClient> client();

    // Shared, so objects made by sibling() keep the manager alive for as long as they live.
    std::shared_ptr<SSHManager> manager_;
    std::string session_id_;
    // Null unless given at construction. When set, every forwarded operation except connection,
    // list and nodes runs on it.
    std::shared_ptr<SftpClient> own_;
};

}  // namespace k5
