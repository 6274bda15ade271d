// One host of a run: its connection, the wrapper on an exec channel, its output, and its stop.
#include <algorithm>
#include <string_view>
#include <utility>

#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "remote/insights/remote_command.hpp"
#include "worker/remote_wrapper.hpp"
#include "worker/worker_run.hpp"

namespace k5::worker {

namespace {

using Clock = std::chrono::steady_clock;
// Passed to run_remote_command together with a 64 KiB output cap (64u << 10) to bound the stop
// command.
constexpr auto kStopLimit = std::chrono::seconds(10);
// Even when no channel message comes, the streaming loop wakes at least this often, so
// cancellation and the deadline are seen within about a second.
constexpr auto kLongestWait = std::chrono::seconds(1);

// SIGTERM then SIGKILL to the wrapper's process group, on a channel of its own; its directory goes too.
void stop_on_host(SshConnection& conn, const PgidMarker& marker) {
    // Without a pgid the wrapper's report was never parsed from standard error, so there is no
    // group to signal and the host is only disconnected afterwards.
    if (!marker.pgid()) return;
    try {
        run_remote_command(conn, stop_command_line(*marker.pgid()), {kStopLimit, 64u << 10}, true);
    } catch (const AppError&) {
        // The connection is closed next: sshd then hangs the session up, which ends most commands too.
    }
}

// As parallel-ssh tells it, with the name: "killed by signal 9 (KILL)".
std::string killed_by_text(const std::string& name) {
    static constexpr std::pair<std::string_view, int> kNumbers[] = {
        {"HUP", 1},  {"INT", 2},   {"QUIT", 3},  {"ILL", 4},   {"TRAP", 5},  {"ABRT", 6},  {"BUS", 7},   {"FPE", 8},
        {"KILL", 9}, {"USR1", 10}, {"SEGV", 11}, {"USR2", 12}, {"PIPE", 13}, {"ALRM", 14}, {"TERM", 15},
    };
    // A known name gets its number, e.g. "TERM" gives "killed by signal 15 (TERM)"; a name outside
    // the table, such as "XCPU", gives "killed by signal XCPU"; an empty name gives "ended by a
    // signal".
    for (const auto& [known, number] : kNumbers)
        if (known == name) return "killed by signal " + std::to_string(number) + " (" + name + ")";
    return name.empty() ? "ended by a signal" : "killed by signal " + name;
}

}  // namespace

// Per-host state that lives on run_host's stack and is passed to stream_host; exit_status and
// signal are filled from channel messages and read once the loop ends.
struct WorkerRun::HostContext {
    std::shared_ptr<SshConnection> conn;
    Clock::time_point deadline;
    PgidMarker marker;
    std::optional<int> exit_status;
    std::optional<std::string> signal;  // its name, as sshd sent it ("KILL")
};

void WorkerRun::run_host(std::size_t index) {
    set_state(index, HostState::Connecting);
    HostContext host;
    // A time-out of zero or less means no deadline, because max() makes every deadline check
    // false; the deadline counts from before connecting, so connecting time uses up the time-out.
    host.deadline = request_.timeout.count() > 0 ? Clock::now() + request_.timeout : Clock::time_point::max();
    try {
        // When open_ throws, the AppError detail or the exception text becomes the Unreachable
        // message; there is no connection then, so the method returns before disconnect.
        host.conn = open_(hosts_[index].target.server_id);  // the target never changes once the run is built
    } catch (const AppError& e) {
        finish_host(index, HostState::Unreachable, std::nullopt, e.detail());
        return;
    } catch (const std::exception& e) {
        finish_host(index, HostState::Unreachable, std::nullopt, e.what());
        return;
    }
    // Checked again after connecting because open_ can block for a long time.
    if (cancelled()) {
        finish_host(index, HostState::Cancelled, std::nullopt, "cancelled while connecting");
    } else if (Clock::now() >= host.deadline) {
        finish_host(index, HostState::TimedOut, std::nullopt,
                    "connecting took longer than the time-out of " + limit_text(request_.timeout));
    } else {
        try {
            stream_host(index, host);
        } catch (const SshFailure& e) {
            finish_host(index, HostState::Failed, std::nullopt, e.what());
        }
    }
    // Runs after stop_on_host on the stop paths, since stopping needs this connection still open.
    host.conn->disconnect();
}

void WorkerRun::stream_host(std::size_t index, HostContext& host) {
    std::unique_ptr<SshChannel> channel = host.conn->open_session();
    // A refused exec request ends the host as Failed with no exit status.
    if (!channel->request_exec(wrapped_command_line(request_))) {
        finish_host(index, HostState::Failed, std::nullopt, "the server refused to run the command");
        return;
    }
    {
        // mu_ is held only while sudo_password_ is read to build the input; it is released before
        // the write, which can wait on the network.
        std::unique_lock lock(mu_);
        SecretText input = wrapper_input(request_, sudo_password_ ? &*sudo_password_ : nullptr);
        lock.unlock();
        if (!input.view().empty()) channel->write({input.view().begin(), input.view().end()});
    }
    // Sent after the input, so the wrapper's standard input ends after the password line.
    channel->send_eof();
    {
        std::lock_guard lock(mu_);
        // The channel's signal, the Running state and the dirty flag are published together under
        // mu_.
        wake_[index] = channel->signal();
        hosts_[index].state = HostState::Running;
        dirty_[index] = true;
    }
    using Kind = SshChannelMessage::Kind;
    for (;;) {
        // The sequence number is read before try_next, so a message that arrives between try_next
        // and the wait makes wait_past_until return at once instead of being slept through.
        auto seen = channel->signal()->seq();
        auto msg = channel->try_next();
        if (!msg) {
            // An ended channel with nothing queued leaves the loop and finishes by whatever exit
            // status or signal arrived.
            if (channel->ended()) break;
            const bool timed_out = Clock::now() >= host.deadline;
            if (cancelled() || timed_out) {
                stop_on_host(*host.conn, host.marker);
                finish_host(index, timed_out ? HostState::TimedOut : HostState::Cancelled, std::nullopt,
                            timed_out ? "stopped after the time-out of " + limit_text(request_.timeout)
                                      : "stopped by the user");
                return;
            }
            // Waits until the earlier of the deadline and one second from now: with the deadline 5
            // s away it waits up to 1 s, with it 0.3 s away up to 0.3 s.
            channel->signal()->wait_past_until(seen, std::min(host.deadline, Clock::now() + kLongestWait));
            continue;
        }
        if (msg->kind == Kind::Data || msg->kind == Kind::ExtendedData) {
            std::string_view bytes(reinterpret_cast<const char*>(msg->bytes.data()), msg->bytes.size());
            std::string err;
            // Only standard error goes through the marker, which strips the wrapper's pgid report;
            // err stays empty while the marker is still collecting the report's first bytes.
            if (msg->kind == Kind::ExtendedData) err = host.marker.feed(bytes);
            std::lock_guard lock(mu_);
            if (msg->kind == Kind::Data)
                hosts_[index].out.append(bytes);
            else
                hosts_[index].err.append(err);
            dirty_[index] = true;
        } else if (msg->kind == Kind::ExitStatus) {
            host.exit_status = msg->exit_status;
        } else if (msg->kind == Kind::ExitSignal) {
            host.signal = std::string(msg->bytes.begin(), msg->bytes.end());
        } else if (msg->kind == Kind::Close) {
            break;
        }
    }
    // An exit status wins over a signal: 0 gives Done with an empty error, 2 gives Failed with
    // "exit status 2"; with no status, the signal's text is used, else "the host gave no exit
    // status".
    if (host.exit_status)
        finish_host(index, *host.exit_status == 0 ? HostState::Done : HostState::Failed, host.exit_status,
                    *host.exit_status == 0 ? "" : "exit status " + std::to_string(*host.exit_status));
    else
        finish_host(index, HostState::Failed, std::nullopt,
                    host.signal ? killed_by_text(*host.signal) : "the host gave no exit status");
}

}  // namespace k5::worker
