/*
 * Runs one command over a fresh SSH exec channel and gathers its merged output under a time limit
 * and a size limit. Each SSH failure is rewrapped as an AppError SSH that names the step that
 * failed. The loop drains the channel's message queue and sleeps on the channel's signal only when
 * the queue is empty. The gathered output is returned when the channel closes or ends, or when end
 * of file arrives without an exit status being needed.
 */
#include "remote/insights/remote_command.hpp"

#include "core/app_error.hpp"
#include "core/time_text.hpp"

namespace k5 {

RemoteCommandOutput run_remote_command(SshConnection& connection, const std::string& line,
                                       const RemoteCommandLimits& limits, bool wait_for_exit) {
    // The deadline is taken before the channel opens, but only the waits below check it; opening
    // and the exec request are not bounded by it.
    auto deadline = std::chrono::steady_clock::now() + limits.time;
    std::unique_ptr<SshChannel> channel;
    try {
        channel = connection.open_session();
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to open channel: ") + e.what());
    }
    try {
        // A server that refuses the request may leave the channel open, so the refusal ends the wait.
        if (!channel->request_exec(line))
            throw AppError::ssh("Failed to execute command: the server refused to run it");
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to execute command: ") + e.what());
    }

    RemoteCommandOutput out;
    using Kind = SshChannelMessage::Kind;
    bool eof = false;
    for (;;) {
        // The sequence number is read before polling. A message queued after try_next comes back
        // empty has already moved the number, so wait_past_until returns at once instead of
        // sleeping past it.
        auto seen = channel->signal()->seq();
        auto msg = channel->try_next();
        if (!msg) {
            if (channel->ended()) break;  // closed, or the connection is gone: keep what came
            // A false result means the deadline passed with nothing new, which aborts the run
            // whatever output has already arrived.
            if (!channel->signal()->wait_past_until(seen, deadline))
                throw AppError::ssh("Failed to execute command: no end within " + limit_text(limits.time));
            continue;
        }
        if (msg->kind == Kind::Data || msg->kind == Kind::ExtendedData) {
            // Checked before appending, so the stored output never goes over the limit. With the
            // default 64 << 20 bytes, the message says "64 MiB" (output_bytes >> 20).
            if (out.bytes.size() + msg->bytes.size() > limits.output_bytes)
                throw AppError::ssh("Failed to execute command: more than " +
                                    std::to_string(limits.output_bytes >> 20) + " MiB of output");
            out.bytes.append(msg->bytes.begin(), msg->bytes.end());
        } else if (msg->kind == Kind::ExitStatus) {
            out.exit_status = msg->exit_status;
        } else if (msg->kind == Kind::Eof) {
            eof = true;
        } else if (msg->kind == Kind::Close) {
            break;
        }
        // Without wait_for_exit, end of file is enough to stop. With it, the loop keeps reading
        // until an exit status arrives or the channel closes. A status that came before end of
        // file stops the loop as soon as end of file comes.
        if (eof && (!wait_for_exit || out.exit_status)) break;
    }
    return out;
}

}  // namespace k5
