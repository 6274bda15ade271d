/*
 * Registers the FTP commands over the unlocked profile's sessions: connecting with a stored
 * server's password, listing, whole-file reads and writes, deletes, renames, and streamed
 * transfers. Streamed copies go through transfer_command, which is built from a function choosing
 * its answer at compile time by the operation's return type. Disconnecting cancels the session's
 * transfers before ending it and does nothing when no profile is open.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "commands/transfer_command.hpp"
#include "inventory/server_manager.hpp"
#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"

namespace k5 {

namespace {

Json file_list(const std::vector<ftp::FtpFile>& files) {
    Json out = Json::array();
    // Each entry is converted with ftp::to_json into one array element.
    for (const auto& f : files) out.push_back(ftp::to_json(f));
    return out;
}

// The open profile's FTP sessions; the profile itself is not held while the server answers.
std::shared_ptr<ftp::FtpSessions> sessions_of(CommandContext& ctx) { return services_of(ctx)->ftp_sessions; }

// A streamed copy over the profile's FTP sessions (each transfer logs in on a connection of its own); a
// folder's answer names the entries it skipped.
template <class Run>
CommandBody streamed(Run run, TransferWay way, TransferUnit unit) {
    // For each call, the factory captures the sessions pointer, the session id and the operation
    // in the copy function it returns.
    return transfer_command(way, unit, RemotePath::Text, [run](CommandContext& ctx, const std::string& session_id) {
        return [sessions = sessions_of(ctx), session_id, run](const std::string& from, const std::string& to,
                                                              const TransferControl& c) {
            // The choice is made at compile time. An operation returning nothing answers empty
            // Json, and any other result goes through skipped_json.
            if constexpr (std::is_void_v<decltype(run(*sessions, session_id, from, to, c))>) {
                run(*sessions, session_id, from, to, c);
                return Json();
            } else {
                return skipped_json(run(*sessions, session_id, from, to, c));
            }
        };
    });
}

// Logs in with the stored server's password and keeps the session under the page's id.
Json connect(const CommandArgs& a, CommandContext& ctx) {
    auto session_id = a.required<std::string>("sessionId");
    auto server_id = a.required<std::string>("serverId");
    auto services = services_of(ctx);
    // The login is built from the stored server before the connection is made.
    ftp::FtpLogin login = ftp::saved_server_login(*services->server_manager, server_id);
    ftp::connect_ftp_session(*services->ftp_sessions, session_id, login);
    return Json();
}

}  // namespace

// The sessions are the open profile's: every command but disconnecting needs it unlocked.
void register_ftp_commands(Dispatcher& d) {
    d.add("ftp_connect", CommandMode::Task, StateAccess::Unlocked, Lane::Connect, connect);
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
              // The downloaded content is answered as a byte array.
              return Json(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
          });
    d.add("ftp_upload_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto session_id = a.required<std::string>("sessionId");
              auto remote_path = a.required<std::string>("remotePath");
              auto content = a.required<std::vector<std::uint8_t>>("content");
              // The uploaded bytes are carried into the string one for one.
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
              // Without recursive, only the plain directory delete is made and the answer is
              // empty.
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
          streamed(ftp::ftp_download_to_file, TransferWay::Down, TransferUnit::File));
    d.add("ftp_upload_from_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          streamed(ftp::ftp_upload_from_file, TransferWay::Up, TransferUnit::File));
    d.add("ftp_download_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          streamed(ftp::ftp_download_dir, TransferWay::Down, TransferUnit::Folder));
    d.add("ftp_upload_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          streamed(ftp::ftp_upload_dir, TransferWay::Up, TransferUnit::Folder));
    // Registered without StateAccess::Unlocked, so it can run when no profile is open.
    d.add("ftp_disconnect", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
        auto session_id = a.required<std::string>("sessionId");
        // Its transfers are told to stop first, so they end as cancelled; the session's end would stop them too.
        // Without an open profile there is nothing to end: its sessions ended with it.
        auto profile = ctx.state().active_profile->try_get();
        // try_get gives no profile, or one without services, when nothing is open. Nothing is
        // ended then.
        if (!profile || !profile->services) return Json();
        const WorkspaceServices& services = services_of(*profile);
        // Cancelling comes before disconnecting, so the session's transfers end as cancelled.
        services.transfers->cancel_session(session_id);
        services.ftp_sessions->disconnect(session_id);
        return Json();
    });
}

}  // namespace k5
