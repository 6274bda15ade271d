/*
 * Adapts one SSH session's SFTP engine to the RemoteFiles interface. Most operations forward to
 * client(), which is the client given at construction when there is one, and otherwise the
 * session's cached client, looked up again on each call. connection, list and nodes go through the
 * manager for the session instead, so they ignore that client. nodes turns typed directory entries
 * into RemoteNodes by sorting each raw type value into a kind. sibling builds a second SftpFiles
 * that owns a client opened from the current one.
 */
#include "remote/sftp/sftp_files.hpp"

#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/sftp_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace {

// Only these three exact values are recognised; any other value, 0 included, gives Other.
RemoteNode::Kind kind_of(std::uint32_t type) {
    switch (type) {
        case 0100000u:
            return RemoteNode::Kind::File;
        case 0040000u:
            return RemoteNode::Kind::Directory;
        case 0120000u:
            return RemoteNode::Kind::Link;
        default:
            return RemoteNode::Kind::Other;
    }
}

}  // namespace

SftpFiles::SftpFiles(std::shared_ptr<SSHManager> manager, std::string session_id, std::shared_ptr<SftpClient> own)
    : manager_(std::move(manager)), session_id_(std::move(session_id)), own_(std::move(own)) {}

// The result is not stored. With own_ unset, each call asks the manager afresh and gets whatever
// client it hands out for the session at that moment. With own_ set, the manager is not consulted.
std::shared_ptr<SftpClient> SftpFiles::client() { return own_ ? own_ : get_sftp_session(*manager_, session_id_); }

std::shared_ptr<RemoteFiles> SftpFiles::sibling() {
    // The new object holds the opened client as its own_, so every forwarded operation it makes
    // runs on that client rather than on the session's cached one.
    return std::make_shared<SftpFiles>(manager_, session_id_, client()->open_sibling());
}

std::shared_ptr<SshConnection> SftpFiles::connection() { return manager_->connection(session_id_); }

std::vector<FileEntry> SftpFiles::list(const std::string& dir) {
    return list_session_directory(*manager_, session_id_, dir);
}

std::vector<RemoteNode> SftpFiles::nodes(const std::string& dir) {
    std::vector<RemoteNode> out;
    // This uses the manager's Listings client whether or not own_ is set.
    for (auto& e : manager_->cached_sftp_client(session_id_, SftpUse::Listings)->list_dir_typed(dir)) {
        RemoteNode n;
        n.name = std::move(e.entry.name);
        n.path = std::move(e.entry.path);
        n.size = e.entry.size;
        n.mtime = e.mtime;
        // A link's type is its target's; a link that leads nowhere keeps the link's own.
        n.kind = e.link ? RemoteNode::Kind::Link : kind_of(e.type);
        // Example: a link to a directory gives kind Link and target Directory. A plain file gives
        // File for both kind and target.
        n.target = e.link ? kind_of(e.type) : n.kind;
        out.push_back(std::move(n));
    }
    return out;
}

void SftpFiles::download_file(const std::string& from, const std::string& to, const TransferControl& c) {
    client()->download_file(from, to, c);
}
void SftpFiles::upload_file(const std::string& from, const std::string& to, const TransferControl& c) {
    client()->upload_file(from, to, c);
}
std::vector<SkippedEntry> SftpFiles::download_dir(const std::string& from, const std::string& to,
                                                  const TransferControl& c) {
    return k5::download_dir(*client(), from, to, c);
}
std::vector<SkippedEntry> SftpFiles::upload_dir(const std::string& from, const std::string& to,
                                                const TransferControl& c) {
    return k5::upload_dir(*client(), from, to, c);
}
bool SftpFiles::make_directory(const std::string& path) { return client()->make_directory(path); }
void SftpFiles::remove_file(const std::string& path) { client()->remove_file(path); }
void SftpFiles::remove_directory(const std::string& path) { client()->remove_directory(path); }
std::uint64_t SftpFiles::remove_tree(const std::string& path, bool dry_run) {
    return client()->remove_tree(path, dry_run);
}
void SftpFiles::rename(const std::string& from, const std::string& to) { client()->rename(from, to); }
// SFTP's reads are bounded by its own limits; the stop is not watched.
std::string SftpFiles::read_file(const std::string& path, std::stop_token) { return client()->read_file(path); }
void SftpFiles::write_file(const std::string& path, const std::string& content) { client()->write_file(path, content); }
void SftpFiles::set_modified(const std::string& path, std::int64_t mtime) { client()->set_modified(path, mtime); }
void SftpFiles::upload_files(const std::vector<FileUpload>& files, const TransferControl& c,
                             const std::function<void(std::size_t)>& done) {
    client()->upload_batch(files, c, done);
}

}  // namespace k5
