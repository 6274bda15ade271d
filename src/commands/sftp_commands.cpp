/*
 * Registers a session's remote file commands: listing, the file mode, the four streamed transfers,
 * folder creation, delete, rename and whole-file reads and writes. Every handler reaches the
 * session's RemoteFiles through files_of, which goes through services_of. That is why each command
 * is declared StateAccess::Unlocked, and each runs on Lane::Peer. The transfers are assembled by
 * transfer_command from a direction, a unit, a path check and a TransferOpen made by on_files.
 * on_files adapts one of the four copy functions, which share the FilesCopy signature, to the
 * files of the session.
 */
#include <string>

#include "commands/app_state.hpp"
#include "commands/commands.hpp"
#include "commands/profile_services.hpp"
#include "commands/transfer_command.hpp"
#include "remote/scp/file_sessions.hpp"
#include "remote/transfer/skipped_entries.hpp"
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

namespace {

// The session's files, over SFTP or, where the server has none, over SCP.
std::shared_ptr<RemoteFiles> files_of(CommandContext& ctx, const std::string& session_id) {
    // The services, and with them the profile, are held only for this expression; callers keep the
    // returned RemoteFiles.
    return services_of(ctx)->file_sessions->open(session_id);
}

using FilesCopy = Json (*)(RemoteFiles&, const std::string& from, const std::string& to, const TransferControl&);

// A streamed copy on the session's files, reached before the transfer starts.
TransferOpen on_files(FilesCopy copy) {
    // The outer callable resolves the session's files once, when the transfer is opened. The inner
    // one captures that shared_ptr by value, so the files stay alive for as long as the copy
    // callable exists.
    return [copy](CommandContext& ctx, const std::string& session_id) -> TransferCopy {
        auto files = files_of(ctx, session_id);
        return [files, copy](const std::string& from, const std::string& to, const TransferControl& c) {
            return copy(*files, from, to, c);
        };
    };
}

// A single-file copy has no result of its own and answers a default Json.
Json download_file(RemoteFiles& f, const std::string& from, const std::string& to, const TransferControl& c) {
    f.download_file(from, to, c);
    return Json();
}
Json upload_file(RemoteFiles& f, const std::string& from, const std::string& to, const TransferControl& c) {
    f.upload_file(from, to, c);
    return Json();
}
// A folder copy answers what download_dir (or upload_dir, below) returns, formatted by
// skipped_json.
Json download_folder(RemoteFiles& f, const std::string& from, const std::string& to, const TransferControl& c) {
    return skipped_json(f.download_dir(from, to, c));
}
Json upload_folder(RemoteFiles& f, const std::string& from, const std::string& to, const TransferControl& c) {
    return skipped_json(f.upload_dir(from, to, c));
}

}  // namespace

void register_sftp_commands(Dispatcher& d) {
    d.add("sftp_list_directory", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              Json out = Json::array();
              // One JSON entry per item, in the order list returns them.
              for (const auto& e : files_of(ctx, id)->list(path)) out.push_back(to_json(e));
              return out;
          });
    // "sftp", or "scp" on a server that refuses SFTP (the file manager says so).
    d.add("remote_files_mode", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              return Json(files_of(ctx, a.required<std::string>("sessionId"))->mode());
          });
    d.add("sftp_download_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Down, TransferUnit::File, RemotePath::Checked, on_files(download_file)));
    d.add("sftp_upload_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Up, TransferUnit::Folder, RemotePath::Checked, on_files(upload_folder)));
    d.add("sftp_download_dir", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Down, TransferUnit::Folder, RemotePath::Checked, on_files(download_folder)));
    d.add("sftp_upload_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          transfer_command(TransferWay::Up, TransferUnit::File, RemotePath::Checked, on_files(upload_file)));
    d.add("sftp_create_folder", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              // make_directory answering false is reported as an SSH error, not as success.
              if (!files_of(ctx, id)->make_directory(path)) throw AppError::ssh("Directory already exists");
              return Json();
          });
    d.add("sftp_delete", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              bool is_directory = a.required<bool>("isDirectory");
              // Both flags default to false when absent.
              bool recursive = a.optional<bool>("recursive").value_or(false);
              bool dry_run = a.optional<bool>("dryRun").value_or(false);
              auto files = files_of(ctx, id);
              // A recursive delete answers how many entries were inside (or would be, on a dry run).
              if (is_directory && recursive) return Json(files->remove_tree(path, dry_run));
              // A dry run that is not recursive removes nothing and answers 0. For example,
              // isDirectory=true, recursive=false and dryRun=true answers 0 without calling
              // remove_directory.
              if (dry_run) return Json(std::uint64_t{0});
              // Reached only when the delete is real and not recursive; a non-empty directory is
              // left to remove_directory to refuse.
              if (is_directory)
                  files->remove_directory(path);
              else
                  files->remove_file(path);
              return Json();
          });
    d.add("sftp_rename", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto from = a.path("oldPath");
              auto to = a.path("newPath");
              files_of(ctx, id)->rename(from, to);
              return Json();
          });
    d.add("read_remote_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              auto read_id = a.optional<std::string>("readId");
              // Without a readId the read is not registered, gets an empty token and cannot be
              // cancelled.
              if (!read_id) return Json(files_of(ctx, id)->read_file(path, {}));
              // Registered as a transfer, so that "cancel_transfer" with its id ends a read that waits.
              auto reading = services_of(ctx)->transfers->add(*read_id, id);
              // reading is held across read_file, and the read waits on its token.
              return Json(files_of(ctx, id)->read_file(path, reading.token()));
          });
    d.add("write_remote_file", CommandMode::Task, StateAccess::Unlocked, Lane::Peer,
          [](const CommandArgs& a, CommandContext& ctx) {
              auto id = a.required<std::string>("sessionId");
              auto path = a.path("path");
              auto content = a.required<std::string>("content");
              // The whole content string is handed to write_file in a single call.
              files_of(ctx, id)->write_file(path, content);
              return Json();
          });
}

}  // namespace k5
