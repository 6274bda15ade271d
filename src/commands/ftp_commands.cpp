#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "inventory/server_manager.hpp"
#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"
#include "remote/transfer/transfer_run.hpp"

namespace k5 {

namespace {

Json file_list(const std::vector<ftp::FtpFile>& files) {
    Json out = Json::array();
    for (const auto& f : files) out.push_back(ftp::to_json(f));
    return out;
}

// Runs a streamed transfer of the session. Under a transfer id it is registered with the profile's transfers
// (so cancel_transfer finds it) and reports its progress and how it ended.
void as_transfer(CommandContext& ctx, const WorkspaceServices& services, const std::string& session_id,
                 const std::optional<std::string>& transfer_id, bool resume,
                 const std::function<void(const ftp::TransferOptions&)>& body) {
    if (!transfer_id) {
        body(ftp::TransferOptions{{}, {}, resume});
        return;
    }
    run_transfer(*services.transfers, ctx.events, *transfer_id, session_id, [&](const TransferControl& c) {
        body(ftp::TransferOptions{c.stop, c.progress, resume});
    });
}

// The open profile's FTP sessions; the profile itself is not held while the server answers.
std::shared_ptr<ftp::FtpSessions> sessions_of(CommandContext& ctx) { return services_of(ctx)->ftp_sessions; }

enum class Way { Down, Up };
enum class Unit { File, Folder };
using StreamedTransfer = void (*)(ftp::FtpSessions& sessions, const std::string& session_id, const std::string& from,
                                  const std::string& to, const ftp::TransferOptions&);

// The body of a streamed transfer command: `run` takes the remote path first down, the local one first up.
// A file needs a transfer id and may resume; a folder's id is optional and it never resumes.
CommandBody streamed(StreamedTransfer run, Way way, Unit unit) {
    return [=](const CommandArgs& a, CommandContext& ctx) {
        bool file = unit == Unit::File;
        auto session_id = a.required<std::string>("sessionId");
        auto remote = [&] { return a.required<std::string>(file ? "remotePath" : "remoteDir"); };
        auto local = [&] { return a.path(file ? "localPath" : "localDir"); };
        // Decoded in the order `run` takes them, so the first one missing is the one named.
        std::string from = way == Way::Down ? remote() : local();
        std::string to = way == Way::Down ? local() : remote();
        auto transfer = file ? a.required<std::string>("transferId") : a.optional<std::string>("transferId");
        bool resume = file && a.optional<bool>("resume").value_or(false);
        auto services = services_of(ctx);
        as_transfer(ctx, *services, session_id, transfer, resume,
                    [&](const ftp::TransferOptions& o) { run(*services->ftp_sessions, session_id, from, to, o); });
        return Json();
    };
}

}  // namespace

// The sessions are the open profile's: every command but disconnecting needs it unlocked.
void register_ftp_commands(Dispatcher& d) {
    d.add("ftp_connect", CommandMode::Task, StateAccess::Unlocked, Lane::Connect,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto server_id = a.required<std::string>("serverId");
              auto services = services_of(ctx);
              const ServerManager& servers = *services->server_manager;
              Server server = servers.get_server(server_id);
              ServerCredentials credentials = servers.get_credentials(server_id);
              if (!credentials.password) throw PlainError("Password is required for FTP connection");
              ftp::FtpLogin login{server.host,     server.port,
                                  server.username, std::move(*credentials.password),
                                  server.protocol, server.use_passive_mode};
              ftp::connect_ftp_session(*services->ftp_sessions, session_id, login);
              return Json();
          });
    d.add("ftp_list_directory", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto path = a.required<std::string>("path");
              return file_list(ftp::ftp_list_directory(*sessions_of(ctx), session_id, path));
          });
    d.add("ftp_download_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto remote_path = a.required<std::string>("remotePath");
              std::string bytes = ftp::ftp_download_file(*sessions_of(ctx), session_id, remote_path);
              return Json(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
          });
    d.add("ftp_upload_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto remote_path = a.required<std::string>("remotePath");
              auto content = a.required<std::vector<std::uint8_t>>("content");
              ftp::ftp_upload_file(*sessions_of(ctx), session_id, remote_path,
                                   std::string(content.begin(), content.end()));
              return Json();
          });
    d.add("ftp_delete_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto path = a.required<std::string>("path");
              ftp::ftp_delete_file(*sessions_of(ctx), session_id, path);
              return Json();
          });
    d.add("ftp_delete_directory", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto path = a.required<std::string>("path");
              // A recursive delete answers how many entries were inside (or would be, on a dry run).
              if (a.optional<bool>("recursive").value_or(false))
                  return Json(ftp::ftp_delete_tree(*sessions_of(ctx), session_id, path,
                                                   a.optional<bool>("dryRun").value_or(false)));
              ftp::ftp_delete_directory(*sessions_of(ctx), session_id, path);
              return Json();
          });
    d.add("ftp_create_directory", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto path = a.required<std::string>("path");
              ftp::ftp_create_directory(*sessions_of(ctx), session_id, path);
              return Json();
          });
    d.add("ftp_rename", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto from = a.required<std::string>("from");
              auto to = a.required<std::string>("to");
              ftp::ftp_rename(*sessions_of(ctx), session_id, from, to);
              return Json();
          });
    d.add("ftp_download_to_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          streamed(ftp::ftp_download_to_file, Way::Down, Unit::File));
    d.add("ftp_upload_from_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          streamed(ftp::ftp_upload_from_file, Way::Up, Unit::File));
    d.add("ftp_download_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          streamed(ftp::ftp_download_dir, Way::Down, Unit::Folder));
    d.add("ftp_upload_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          streamed(ftp::ftp_upload_dir, Way::Up, Unit::Folder));
    d.add("ftp_disconnect", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto session_id = a.required<std::string>("sessionId");
        // Its transfers are told to stop first, so they end as cancelled; the session's end would stop them too.
        // Without an open profile there is nothing to end: its sessions ended with it.
        auto profile = ctx.state().active_profile->try_get();
        if (!profile || !profile->services) return Json();
        const WorkspaceServices& services = services_of(*profile);
        services.transfers->cancel_session(session_id);
        services.ftp_sessions->disconnect(session_id);
        return Json();
    });
}

}  // namespace k5
