#include "commands/transfer_command.hpp"

#include <exception>
#include <optional>

#include "commands/app_state.hpp"
#include "commands/profile_services.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/queue/followed_transfer.hpp"
#include "remote/scp/file_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace {

// The queue's entry for a transfer the file manager runs on one of its sessions; none when the session is
// not of a saved server (a quick connect), which the queue could not reach again.
std::optional<QueueEntry> followed_entry(const WorkspaceServices& services, RemotePath remote_path, TransferWay way,
                                         TransferUnit unit, const std::string& session_id, const std::string& from,
                                         const std::string& to, const std::string& transfer_id) {
    bool sftp = remote_path == RemotePath::Checked;
    auto server = sftp ? services.ssh_manager->server_of(session_id) : services.ftp_sessions->server_of(session_id);
    if (!server || server->empty()) return std::nullopt;
    TransferEndpoint remote{sftp ? EndpointKind::Sftp : EndpointKind::Ftp, *server, {}};
    TransferEndpoint local{EndpointKind::Local, {}, {}};
    QueueEntry e;
    e.id = transfer_id;
    e.source = way == TransferWay::Down ? remote : local;
    e.destination = way == TransferWay::Down ? local : remote;
    e.source.path = from;
    e.destination.path = to;
    e.folder = unit == TransferUnit::Folder;
    e.origin = "files";
    return e;
}

// A queue entry resumes over SFTP or FTP: a transfer in SCP mode cannot continue from its part.
bool pausable(const WorkspaceServices& services, RemotePath remote_path, const std::string& session_id) {
    if (remote_path == RemotePath::Text) return true;
    try {
        return std::string(services.file_sessions->open(session_id)->mode()) == "sftp";
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

CommandBody transfer_command(TransferWay way, TransferUnit unit, RemotePath remote_path, TransferOpen open) {
    return [=](const CommandArgs& a, CommandContext& ctx) {
        bool file = unit == TransferUnit::File;
        auto session_id = a.required<std::string>("sessionId");
        auto remote = [&] {
            const char* key = file ? "remotePath" : "remoteDir";
            return remote_path == RemotePath::Checked ? a.path(key) : a.required<std::string>(key);
        };
        auto local = [&] { return a.path(file ? "localPath" : "localDir"); };
        // Decoded in the copy's order, so the first one missing is the one named.
        std::string from = way == TransferWay::Down ? remote() : local();
        std::string to = way == TransferWay::Down ? local() : remote();
        auto transfer_id = file ? a.required<std::string>("transferId") : a.optional<std::string>("transferId");
        bool resume = file && a.optional<bool>("resume").value_or(false);
        TransferCopy copy = open(ctx, session_id);
        if (!transfer_id) return copy(from, to, TransferControl{{}, {}, resume});
        auto services = services_of(ctx);
        // The queue lists it too; cancelling or pausing it there reaches it here.
        FollowedBy follow{services->transfer_queue,
                          followed_entry(*services, remote_path, way, unit, session_id, from, to, *transfer_id),
                          pausable(*services, remote_path, session_id)};
        Json answer;
        run_followed_transfer(services->transfers, ctx.events, *transfer_id, session_id, follow,
                              [&](const TransferControl& c) {
                                  answer = copy(from, to, TransferControl{c.progress, c.stop, resume, c.pausing});
                              });
        return answer;
    };
}

}  // namespace k5
