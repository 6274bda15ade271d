#include "remote/queue/queue_copier.hpp"

#include <unistd.h>

#include <regex>

#include "core/app_error.hpp"
#include "inventory/server_manager.hpp"
#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/server_copy.hpp"
#include "remote/sftp/sftp_client.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace {

// The queue's own FTP session to a server, beside any the file manager has open.
std::string ftp_session_id(const std::string& server_id) { return "transfer-queue:" + server_id; }

}  // namespace

QueueCopier::QueueCopier(std::shared_ptr<ServerManager> servers, std::shared_ptr<SSHManager> ssh,
                         std::shared_ptr<ftp::FtpSessions> ftp)
    : servers_(std::move(servers)), ssh_(std::move(ssh)), ftp_(std::move(ftp)) {}

std::shared_ptr<SftpClient> QueueCopier::sftp_client(const std::string& server_id, EventSink& events) {
    std::shared_ptr<SshConnection> conn;
    {
        std::lock_guard lock(lock_);
        auto it = connections_.find(server_id);
        if (it != connections_.end() && !it->second->is_closed()) conn = it->second;
    }
    if (!conn) {
        conn = ssh_->server_connection(server_id, events);
        std::lock_guard lock(lock_);
        connections_[server_id] = conn;
    }
    return SftpClient::open(*conn);
}

std::string QueueCopier::ftp_session(const std::string& server_id) {
    std::string id = ftp_session_id(server_id);
    {
        std::lock_guard lock(lock_);
        if (ftp_servers_.count(server_id)) {
            try {
                ftp_->transfer_login(id);
                return id;
            } catch (const AppError&) {
                ftp_servers_.erase(server_id);
            }
        }
    }
    ftp::connect_ftp_session(*ftp_, id, ftp::saved_server_login(*servers_, server_id));
    std::lock_guard lock(lock_);
    ftp_servers_.insert(server_id);
    return id;
}

void QueueCopier::copy(const QueueEntry& e, const TransferControl& c, EventSink& events) {
    const TransferEndpoint& from = e.source;
    const TransferEndpoint& to = e.destination;
    if (from.kind == EndpointKind::Sftp && to.kind == EndpointKind::Sftp) {
        auto reader = sftp_client(from.server_id, events);
        auto writer = sftp_client(to.server_id, events);
        if (e.folder)
            copy_tree_between(*reader, from.path, *writer, to.path, c);
        else
            copy_file_between(*reader, from.path, *writer, to.path, c);
    } else if (to.kind == EndpointKind::Sftp) {
        auto client = sftp_client(to.server_id, events);
        e.folder ? (void)upload_dir(*client, from.path, to.path, c) : client->upload_file(from.path, to.path, c);
    } else if (from.kind == EndpointKind::Sftp) {
        auto client = sftp_client(from.server_id, events);
        e.folder ? (void)download_dir(*client, from.path, to.path, c) : client->download_file(from.path, to.path, c);
    } else if (to.kind == EndpointKind::Ftp) {
        auto session = ftp_session(to.server_id);
        e.folder ? (void)ftp::ftp_upload_dir(*ftp_, session, from.path, to.path, c)
                 : ftp::ftp_upload_from_file(*ftp_, session, from.path, to.path, c);
    } else {
        auto session = ftp_session(from.server_id);
        e.folder ? (void)ftp::ftp_download_dir(*ftp_, session, from.path, to.path, c)
                 : ftp::ftp_download_to_file(*ftp_, session, from.path, to.path, c);
    }
}

void QueueCopier::discard(const QueueEntry& e, EventSink& events) {
    if (e.folder) return;
    const TransferEndpoint& to = e.destination;
    if (to.kind == EndpointKind::Local)
        ::unlink((to.path + ".k5part").c_str());
    else if (to.kind == EndpointKind::Sftp)
        sftp_client(to.server_id, events)->remove_file(to.path);
    else
        ftp::ftp_delete_file(*ftp_, ftp_session(to.server_id), to.path);
}

bool QueueCopier::dropped(const QueueEntry& e, const std::string& failure) {
    using std::regex_constants::icase;
    static const std::regex kFinal(
        "authentication|permission denied|passphrase|host key|declined|cancelled|profile is locked|"
        "no active profile|profile is closing|not found|no such file|key file|jump host|not supported",
        icase);
    static const std::regex kLost("connect|closed|timed out|timeout|reset|broken pipe|recv none|end of file", icase);
    if (std::regex_search(failure, kFinal)) return false;
    if (std::regex_search(failure, kLost)) return true;
    // Whatever its text, a failure of an SFTP copy whose connection is gone.
    std::lock_guard lock(lock_);
    for (const TransferEndpoint* end : {&e.source, &e.destination}) {
        if (end->kind != EndpointKind::Sftp) continue;
        auto it = connections_.find(end->server_id);
        if (it != connections_.end() && it->second->is_closed()) return true;
    }
    return false;
}

void QueueCopier::close() {
    std::lock_guard lock(lock_);
    connections_.clear();
}

}  // namespace k5
