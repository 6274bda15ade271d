#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "commands/transfer_command.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/sftp_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace {

// The profile itself is let go of before the network work starts.
std::shared_ptr<SSHManager> ssh_manager_of(CommandContext& ctx) { return services_of(ctx)->ssh_manager; }

// The session's cached client, opened on first use.
std::shared_ptr<SftpClient> client_of(CommandContext& ctx, const std::string& session_id) {
    return get_sftp_session(*ssh_manager_of(ctx), session_id);
}

using ClientCopy = Json (*)(SftpClient&, const std::string& from, const std::string& to, const TransferControl&);

// A streamed copy on the session's cached client, opened before the transfer starts.
TransferOpen on_client(ClientCopy copy) {
    return [copy](CommandContext& ctx, const std::string& session_id) -> TransferCopy {
        auto client = client_of(ctx, session_id);
        return [client, copy](const std::string& from, const std::string& to, const TransferControl& c) {
            return copy(*client, from, to, c);
        };
    };
}

Json download_file(SftpClient& client, const std::string& from, const std::string& to, const TransferControl& c) {
    client.download_file(from, to, c);
    return Json();
}
Json upload_file(SftpClient& client, const std::string& from, const std::string& to, const TransferControl& c) {
    client.upload_file(from, to, c);
    return Json();
}
Json download_folder(SftpClient& client, const std::string& from, const std::string& to, const TransferControl& c) {
    return skipped_json(download_dir(client, from, to, c));
}
Json upload_folder(SftpClient& client, const std::string& from, const std::string& to, const TransferControl& c) {
    return skipped_json(upload_dir(client, from, to, c));
}

}  // namespace

void register_sftp_commands(Dispatcher& d) {
    d.add("sftp_list_directory", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              Json out = Json::array();
              for (const auto& e : list_session_directory(*ssh_manager_of(ctx), id, path)) out.push_back(to_json(e));
              return out;
          });
    d.add("sftp_download_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Down, TransferUnit::File, RemotePath::Checked, on_client(download_file)));
    d.add("sftp_upload_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Up, TransferUnit::Folder, RemotePath::Checked, on_client(upload_folder)));
    d.add("sftp_download_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Down, TransferUnit::Folder, RemotePath::Checked, on_client(download_folder)));
    d.add("sftp_upload_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Up, TransferUnit::File, RemotePath::Checked, on_client(upload_file)));
    d.add("sftp_create_folder", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              if (!client_of(ctx, id)->make_directory(path)) throw AppError::ssh("Directory already exists");
              return Json();
          });
    d.add("sftp_delete", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              bool is_directory = a.required<bool>("isDirectory");
              bool recursive = a.optional<bool>("recursive").value_or(false);
              bool dry_run = a.optional<bool>("dryRun").value_or(false);
              auto client = client_of(ctx, id);
              // A recursive delete answers how many entries were inside (or would be, on a dry run).
              if (is_directory && recursive) return Json(client->remove_tree(path, dry_run));
              if (dry_run) return Json(std::uint64_t{0});
              if (is_directory)
                  client->remove_directory(path);
              else
                  client->remove_file(path);
              return Json();
          });
    d.add("sftp_rename", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto from = a.path("oldPath");
              auto to = a.path("newPath");
              client_of(ctx, id)->rename(from, to);
              return Json();
          });
    d.add("read_remote_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              return Json(client_of(ctx, id)->read_file(path));
          });
    d.add("write_remote_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              auto content = a.required<std::string>("content");
              client_of(ctx, id)->write_file(path, content);
              return Json();
          });
}

}  // namespace k5
