/*
 * Carries out one queue entry's copy by choosing a route from its two endpoints. A local source is
 * uploaded and a local destination is downloaded; two SFTP servers copy directly between two SFTP
 * clients; any pair of servers with FTP on either side is staged on local disk. SSH connections
 * are cached per server under lock_ and reused until they close. FTP uses one queue-owned session
 * id per server, logged in again or reconnected as needed. When a server refuses SFTP, the copy
 * falls back to SCP on a separate SSH session.
 */
#include "remote/queue/queue_copier.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <system_error>

#include "core/app_error.hpp"
#include "core/private_files.hpp"
#include "inventory/server_manager.hpp"
#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"
#include "remote/scp/file_sessions.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/server_copy.hpp"
#include "remote/sftp/sftp_client.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace fs = std::filesystem;

namespace {

// The queue's own FTP session to a server, beside any the file manager has open.
std::string ftp_session_id(const std::string& server_id) { return "transfer-queue:" + server_id; }

}  // namespace

QueueCopier::QueueCopier(std::shared_ptr<ServerManager> servers, std::shared_ptr<SSHManager> ssh,
                         std::shared_ptr<ftp::FtpSessions> ftp, fs::path staging)
    : servers_(std::move(servers)), ssh_(std::move(ssh)), ftp_(std::move(ftp)), staging_(std::move(staging)) {}

// The lookup and the insert each hold the lock only briefly, and connecting happens outside it; if
// two callers race for one server, both connect and the later assignment is what stays cached.
std::shared_ptr<SftpClient> QueueCopier::sftp_client(const std::string& server_id, EventSink& events) {
    std::shared_ptr<SshConnection> conn;
    {
        std::lock_guard lock(lock_);
        auto it = connections_.find(server_id);
        // A cached connection that has closed is passed over, and a new one replaces it below.
        if (it != connections_.end() && !it->second->is_closed()) conn = it->second;
    }
    if (!conn) {
        conn = ssh_->server_connection(server_id, events);
        std::lock_guard lock(lock_);
        connections_[server_id] = conn;
    }
    // Every call opens a new SFTP client on the shared connection, so concurrent copies to one
    // server never share an SFTP session.
    return SftpClient::open(*conn);
}

std::string QueueCopier::ftp_session(const std::string& server_id) {
    std::string id = ftp_session_id(server_id);
    {
        std::lock_guard lock(lock_);
        // Only a server that connected before gets a fresh login on its existing session; if that
        // throws AppError, the server leaves the set and a new session is connected below.
        if (ftp_servers_.count(server_id)) {
            try {
                ftp_->transfer_login(id);
                return id;
            } catch (const AppError&) {
                ftp_servers_.erase(server_id);
            }
        }
    }
    // Connects with the server's saved login under the queue's own id, outside the lock.
    ftp::connect_ftp_session(*ftp_, id, ftp::saved_server_login(*servers_, server_id));
    std::lock_guard lock(lock_);
    ftp_servers_.insert(server_id);
    return id;
}

void QueueCopier::fetch(const TransferEndpoint& from, const std::string& local, bool folder, const TransferControl& c,
                        EventSink& events) {
    if (from.kind == EndpointKind::Sftp) {
        over_sftp_or_scp(
            from.server_id, events,
            [&](SftpClient& client) {
                // The folder branch is cast to void so that both arms of the conditional have the
                // same type.
                folder ? (void)download_dir(client, from.path, local, c) : client.download_file(from.path, local, c);
            },
            [&](RemoteFiles& files) {
                folder ? (void)files.download_dir(from.path, local, c) : files.download_file(from.path, local, c);
            });
    } else {
        // FTP has no SCP fallback; the queue's own session for that server is reused or opened.
        auto session = ftp_session(from.server_id);
        folder ? (void)ftp::ftp_download_dir(*ftp_, session, from.path, local, c)
               : ftp::ftp_download_to_file(*ftp_, session, from.path, local, c);
    }
}

void QueueCopier::send(const std::string& local, const TransferEndpoint& to, bool folder, const TransferControl& c,
                       EventSink& events) {
    if (to.kind == EndpointKind::Sftp) {
        over_sftp_or_scp(
            to.server_id, events,
            [&](SftpClient& client) {
                folder ? (void)upload_dir(client, local, to.path, c) : client.upload_file(local, to.path, c);
            },
            [&](RemoteFiles& files) {
                folder ? (void)files.upload_dir(local, to.path, c) : files.upload_file(local, to.path, c);
            });
    } else {
        auto session = ftp_session(to.server_id);
        folder ? (void)ftp::ftp_upload_dir(*ftp_, session, local, to.path, c)
               : ftp::ftp_upload_from_file(*ftp_, session, local, to.path, c);
    }
}

void QueueCopier::over_sftp_or_scp(const std::string& server_id, EventSink& events,
                                   const std::function<void(SftpClient&)>& sftp,
                                   const std::function<void(RemoteFiles&)>& scp) {
    std::shared_ptr<SftpClient> client;
    try {
        client = sftp_client(server_id, events);
    } catch (const AppError& e) {
        // Only a refusal of SFTP falls back to SCP; any other connection failure propagates.
        if (!sftp_refused(e)) throw;
        return over_scp(server_id, events, scp);
    }
    sftp(*client);
}

void QueueCopier::over_scp(const std::string& server_id, EventSink& events,
                           const std::function<void(RemoteFiles&)>& body) {
    // Opens a separate SSH session with logging off; the Ends guard disconnects it whether the
    // body returns or throws.
    std::string session = ssh_->connect(server_id, events, std::nullopt, std::nullopt, SSHManager::Logging::Off);
    struct Ends {
        SSHManager& ssh;
        std::string session;
        ~Ends() { ssh.disconnect(session); }
    } ends{*ssh_, session};
    body(*FileSessions(ssh_).open(session));
}

void QueueCopier::copy(const QueueEntry& e, const TransferControl& c, EventSink& events) {
    const TransferEndpoint& from = e.source;
    const TransferEndpoint& to = e.destination;
    // Routing example: sftp to local downloads, local to ftp uploads, sftp to ftp is staged, and
    // sftp to sftp copies directly.
    if (!from.remote()) return send(from.path, to, e.folder, c, events);
    if (!to.remote()) return fetch(from, to.path, e.folder, c, events);
    if (from.kind != EndpointKind::Sftp || to.kind != EndpointKind::Sftp) return copy_staged(e, c, events);
    auto reader = sftp_client(from.server_id, events);
    // Even when both ends are the same server, the copy gets two separate SFTP clients on the one
    // cached connection.
    auto writer = sftp_client(to.server_id, events);
    if (e.folder)
        copy_tree_between(*reader, from.path, *writer, to.path, c);
    else
        copy_file_between(*reader, from.path, *writer, to.path, c);
}

fs::path QueueCopier::staging_of(const QueueEntry& e) const {
    // The queue's own ids (UUIDs) name the folders; anything else never becomes a path.
    bool plain = !e.id.empty() && e.id.size() <= 64 && std::all_of(e.id.begin(), e.id.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-';
    });
    if (!plain) throw AppError::invalid_input("This transfer cannot pass through this machine");
    return staging_ / e.id;
}

void QueueCopier::copy_staged(const QueueEntry& e, const TransferControl& c, EventSink& events) {
    fs::path dir = staging_of(e);
    // The marker is written only after the fetch succeeds, so a rerun after a pause or failure in
    // the send half skips straight to resending the staged copy.
    fs::path fetched = dir / "fetched";  // marks the first half done
    std::string local = (dir / (e.folder ? "tree" : "file")).string();
    try {
        // Filesystem errors from creating either folder are turned into an AppError.
        ensure_private_directory(staging_);
        ensure_private_directory(dir);
    } catch (const std::system_error& err) {
        throw AppError::ssh("Failed to create local directory: " + err.code().message());
    }
    // Each half counts for half of the bytes.
    TransferControl half = c;
    try {
        if (!fs::exists(fetched)) {
            // Example with t = 1000: in the fetch half, d = 400 reports 200; in the send half, d =
            // 400 reports 500 + 200 = 700.
            if (c.progress) half.progress = [&](std::uint64_t d, std::uint64_t t) { c.progress(d / 2, t); };
            fetch(e.source, local, e.folder, half, events);
            std::ofstream(fetched.string()) << "";
        }
        if (c.progress) half.progress = [&](std::uint64_t d, std::uint64_t t) { c.progress(t / 2 + d / 2, t); };
        send(local, e.destination, e.folder, half, events);
    } catch (...) {
        // The staged data survives a pause or a failure so that a retry can resume; it is removed
        // here only when the copy was stopped without being paused.
        if (c.stop.stop_requested() && !c.paused()) forget(e);
        throw;
    }
    forget(e);
}

void QueueCopier::forget(const QueueEntry& e) {
    // The same condition under which copy chose copy_staged: both ends remote and at least one
    // FTP.
    bool staged = e.source.remote() && e.destination.remote() &&
                  (e.source.kind == EndpointKind::Ftp || e.destination.kind == EndpointKind::Ftp);
    if (!staged) return;
    try {
        std::error_code ec;
        // The error_code overload keeps a missing folder or a failed removal from throwing;
        // staging_of's AppError for an unusable id is caught below.
        fs::remove_all(staging_of(e), ec);
    } catch (const AppError&) {
        // No folder of its own to remove.
    }
}

void QueueCopier::discard(const QueueEntry& e, EventSink& events) {
    forget(e);
    // A folder copy leaves nothing else to remove. For a file, a local destination loses its
    // ".k5part" file and a remote one loses the file at its path.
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
    // Final patterns are checked first, so "authentication failed while connecting" matches both
    // lists and still counts as not dropped.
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

// Drops only the cached SSH connections; ftp_servers_ keeps its ids.
void QueueCopier::close() {
    std::lock_guard lock(lock_);
    connections_.clear();
}

}  // namespace k5
