#pragma once
// The body of every streamed transfer command, SFTP and FTP alike: down or up, a file or a folder.
//
// Arguments: "sessionId", then the source and the destination ("remotePath"/"localPath" for a file,
// "remoteDir"/"localDir" for a folder, the source first), then "transferId" (required for a file, optional
// for a folder) and, for a file only, "resume". Under a transfer id the copy runs as that transfer
// (run_transfer: cancellable, with its progress and its "transfer-complete"); without one it runs unseen.
#include <functional>
#include <string>

#include "core/dispatcher.hpp"
#include "remote/transfer/transfer_control.hpp"

namespace k5 {

enum class TransferWay { Down, Up };
enum class TransferUnit { File, Folder };
// How the remote path is taken: as a checked path, or as the server's own text.
enum class RemotePath { Checked, Text };

// Copies `from` to `to`; answers the command's answer.
using TransferCopy = std::function<Json(const std::string& from, const std::string& to, const TransferControl&)>;
// Finds what the copy runs on (the session's client), before the transfer starts: a failure here is the
// command's own and no transfer event is sent.
using TransferOpen = std::function<TransferCopy(CommandContext& ctx, const std::string& session_id)>;

CommandBody transfer_command(TransferWay way, TransferUnit unit, RemotePath remote, TransferOpen open);

}  // namespace k5
