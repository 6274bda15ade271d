#pragma once
// What runs a queue entry's copy: it reaches each saved server on the profile's own connections (an SSH
// connection a terminal has open to it, else one of its own; for FTP a session of its own per server) and
// runs the SFTP, FTP or server-to-server copy. Thread-safe; each copy opens SFTP sessions of its own, so
// copies never wait for each other or for the file manager.
//
// Between two servers of which one is FTP (or both), the bytes pass through a private folder of the entry's
// own under `staging` (0700): fetched whole, then sent on, each half resuming as a download and an upload
// do, so a pause or a drop in either half goes on from where it was. The folder goes once the copy is done
// or cancelled, and when a failed entry is forgotten.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/event_sink.hpp"
#include "remote/queue/queue_entry.hpp"
#include "remote/transfer/remote_files.hpp"
#include "remote/transfer/transfer_control.hpp"

namespace k5 {

class ServerManager;
class SSHManager;
class SshConnection;
class SftpClient;
namespace ftp {
class FtpSessions;
}

class QueueCopier {
public:
    QueueCopier(std::shared_ptr<ServerManager> servers, std::shared_ptr<SSHManager> ssh,
                std::shared_ptr<ftp::FtpSessions> ftp, std::filesystem::path staging);

    // Throws what the copies throw; TransferCancelled once stopped.
    void copy(const QueueEntry& entry, const TransferControl& control, EventSink& events);
    // Removes what a paused file copy left at its destination (a download's part, an uploaded file), and
    // the entry's staging folder.
    void discard(const QueueEntry& entry, EventSink& events);
    // Removes the entry's staging folder, if it has one (an entry taken off the list).
    void forget(const QueueEntry& entry);
    // Whether `failure` (its text) of the entry's copy was its connection lost, or one not to be had again
    // yet: never a refused login or host key, credentials the profile lacks, a closed profile, nor what the
    // server refused of the file itself.
    bool dropped(const QueueEntry& entry, const std::string& failure);
    // Lets go of the connections it holds (one of its own ends with it).
    void close();

private:
    std::shared_ptr<SftpClient> sftp_client(const std::string& server_id, EventSink& events);
    // One end remote, the other this machine.
    void fetch(const TransferEndpoint& from, const std::string& local, bool folder, const TransferControl& c,
               EventSink& events);
    void send(const std::string& local, const TransferEndpoint& to, bool folder, const TransferControl& c,
              EventSink& events);
    void copy_staged(const QueueEntry& e, const TransferControl& c, EventSink& events);
    std::filesystem::path staging_of(const QueueEntry& e) const;
    // On the server's SFTP session, or over SCP on a connection of its own when the server refuses SFTP.
    void over_sftp_or_scp(const std::string& server_id, EventSink& events, const std::function<void(SftpClient&)>& sftp,
                          const std::function<void(RemoteFiles&)>& scp);
    // A server without SFTP: `body` on its files over SCP, on an SSH session of the copy's own (SCP cannot
    // resume: what it copies starts over).
    void over_scp(const std::string& server_id, EventSink& events, const std::function<void(RemoteFiles&)>& body);
    std::string ftp_session(const std::string& server_id);

    std::shared_ptr<ServerManager> servers_;
    std::shared_ptr<SSHManager> ssh_;
    std::shared_ptr<ftp::FtpSessions> ftp_;
    std::mutex lock_;  // guards the two maps only, never held across network work
    std::map<std::string, std::shared_ptr<SshConnection>> connections_;
    std::set<std::string> ftp_servers_;
    std::filesystem::path staging_;
};

}  // namespace k5
