#include "commands/transfer_command.hpp"

#include <optional>

#include "commands/app_state.hpp"
#include "commands/profile_services.hpp"
#include "remote/transfer/transfer_run.hpp"

namespace k5 {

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
        auto transfers = services_of(ctx)->transfers;
        Json answer;
        run_transfer(*transfers, ctx.events, *transfer_id, session_id, [&](const TransferControl& c) {
            answer = copy(from, to, TransferControl{c.progress, c.stop, resume});
        });
        return answer;
    };
}

}  // namespace k5
