#include <functional>
#include <string>

#include "app/app_state.hpp"
#include "commands/commands.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/sftp_sessions.hpp"
#include "remote/sftp/transfer_progress.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

namespace {

// The profile itself is let go of before the network work starts.
std::shared_ptr<SSHManager> ssh_manager_of(CommandContext& ctx) {
    return ctx.state().active_profile->get_unlocked()->ssh_manager;
}

std::shared_ptr<SftpClient> cached_client(const CommandArgs& a, CommandContext& ctx) {
    auto id = a.required<std::string>("sessionId");
    return get_sftp_session(*ssh_manager_of(ctx), id);
}

}  // namespace

void register_sftp_commands(Dispatcher& d) {
    d.add({"sftp_list_directory", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto path = a.required<std::string>("path");
               // A private client: a listing never waits for a transfer on the cached one.
               auto client = create_sftp_session(*ssh_manager_of(ctx), id);
               Json out = Json::array();
               for (const auto& e : client->list_dir(path)) out.push_back(to_json(e));
               return out;
           }});
    d.add({"sftp_download_file", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto remote = a.required<std::string>("remotePath");
               auto local = a.required<std::string>("localPath");
               auto transfer = a.required<std::string>("transferId");
               auto client = get_sftp_session(*ssh_manager_of(ctx), id);
               TransferProgress progress(ctx.events, transfer);
               client->download_file(remote, local, std::ref(progress));
               emit_transfer_complete(ctx.events, transfer);
               return Json();
           }});
    d.add({"sftp_upload_dir", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto local = a.required<std::string>("localDir");
               auto remote = a.required<std::string>("remoteDir");
               upload_dir(*get_sftp_session(*ssh_manager_of(ctx), id), local, remote);
               return Json();
           }});
    d.add({"sftp_download_dir", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto remote = a.required<std::string>("remoteDir");
               auto local = a.required<std::string>("localDir");
               download_dir(*get_sftp_session(*ssh_manager_of(ctx), id), remote, local);
               return Json();
           }});
    d.add({"sftp_upload_file", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto local = a.required<std::string>("localPath");
               auto remote = a.required<std::string>("remotePath");
               auto transfer = a.required<std::string>("transferId");
               auto client = get_sftp_session(*ssh_manager_of(ctx), id);
               TransferProgress progress(ctx.events, transfer);
               client->upload_file(local, remote, std::ref(progress));
               emit_transfer_complete(ctx.events, transfer);
               return Json();
           }});
    d.add({"sftp_create_folder", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto client = cached_client(a, ctx);
               if (!client->make_directory(a.required<std::string>("path")))
                   throw AppError::ssh("Directory already exists");
               return Json();
           }});
    d.add({"sftp_delete", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto path = a.required<std::string>("path");
               bool is_directory = a.required<bool>("isDirectory");
               auto client = get_sftp_session(*ssh_manager_of(ctx), id);
               if (is_directory)
                   client->remove_directory(path);
               else
                   client->remove_file(path);
               return Json();
           }});
    d.add({"sftp_rename", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto from = a.required<std::string>("oldPath");
               auto to = a.required<std::string>("newPath");
               get_sftp_session(*ssh_manager_of(ctx), id)->rename(from, to);
               return Json();
           }});
    d.add({"read_remote_file", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto path = a.required<std::string>("path");
               return Json(get_sftp_session(*ssh_manager_of(ctx), id)->read_file(path));
           }});
    d.add({"write_remote_file", CommandMode::Task, [](const CommandArgs& a, CommandContext& ctx) {
               auto id = a.required<std::string>("sessionId");
               auto path = a.required<std::string>("path");
               auto content = a.required<std::string>("content");
               get_sftp_session(*ssh_manager_of(ctx), id)->write_file(path, content);
               return Json();
           }});
}

}  // namespace k5
