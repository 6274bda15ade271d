#include <functional>
#include <optional>
#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/sftp_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/transfer/transfer_run.hpp"

namespace k5 {

namespace {

// The profile itself is let go of before the network work starts.
std::shared_ptr<SSHManager> ssh_manager_of(CommandContext& ctx) { return services_of(ctx)->ssh_manager; }

// The session's cached client, opened on first use.
std::shared_ptr<SftpClient> client_of(CommandContext& ctx, const std::string& session_id) {
    return get_sftp_session(*ssh_manager_of(ctx), session_id);
}

// Runs a transfer of the session under its id: cancellable, with its progress and completion events.
// Without an id (a folder transfer may have none) it runs unseen and cannot be cancelled.
void as_transfer(CommandContext& ctx, const std::string& session_id, const std::optional<std::string>& transfer_id,
                 const std::function<void(const TransferControl&)>& body) {
    if (!transfer_id) return body(TransferControl{});
    auto transfers = services_of(ctx)->transfers;
    run_transfer(*transfers, ctx.events, *transfer_id, session_id, body);
}

// A folder transfer's answer: the entries it passed over, and the sentence that tells them.
Json skipped_json(const std::vector<SkippedEntry>& skipped) {
    Json entries = Json::array();
    for (const auto& e : skipped) entries.push_back({{"path", e.path}, {"reason", e.reason}});
    std::string summary = skipped_summary(skipped);
    return {{"skipped", std::move(entries)}, {"summary", summary.empty() ? Json(nullptr) : Json(summary)}};
}

}  // namespace

void register_sftp_commands(Dispatcher& d) {
    d.add("sftp_list_directory", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              auto client = get_listing_session(*ssh_manager_of(ctx), id);
              Json out = Json::array();
              for (const auto& e : client->list_dir(path)) out.push_back(to_json(e));
              return out;
          });
    d.add("sftp_download_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto remote = a.path("remotePath");
              auto local = a.path("localPath");
              auto transfer = a.required<std::string>("transferId");
              bool resume = a.optional<bool>("resume").value_or(false);
              auto client = client_of(ctx, id);
              as_transfer(ctx, id, transfer, [&](const TransferControl& c) {
                  client->download_file(remote, local, {c.progress, c.stop, resume});
              });
              return Json();
          });
    d.add("sftp_upload_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto local = a.path("localDir");
              auto remote = a.path("remoteDir");
              auto transfer = a.optional<std::string>("transferId");
              auto client = client_of(ctx, id);
              std::vector<SkippedEntry> skipped;
              as_transfer(ctx, id, transfer, [&](const TransferControl& c) {
                  skipped = upload_dir(*client, local, remote, {c.progress, c.stop});
              });
              return skipped_json(skipped);
          });
    d.add("sftp_download_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto remote = a.path("remoteDir");
              auto local = a.path("localDir");
              auto transfer = a.optional<std::string>("transferId");
              auto client = client_of(ctx, id);
              std::vector<SkippedEntry> skipped;
              as_transfer(ctx, id, transfer, [&](const TransferControl& c) {
                  skipped = download_dir(*client, remote, local, {c.progress, c.stop});
              });
              return skipped_json(skipped);
          });
    d.add("sftp_upload_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto local = a.path("localPath");
              auto remote = a.path("remotePath");
              auto transfer = a.required<std::string>("transferId");
              bool resume = a.optional<bool>("resume").value_or(false);
              auto client = client_of(ctx, id);
              as_transfer(ctx, id, transfer, [&](const TransferControl& c) {
                  client->upload_file(local, remote, {c.progress, c.stop, resume});
              });
              return Json();
          });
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
