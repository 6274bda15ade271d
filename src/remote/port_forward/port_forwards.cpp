#include "remote/port_forward/port_forwards.hpp"

#include <algorithm>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/time_text.hpp"
#include "remote/port_forward/tunnels.hpp"

namespace k5 {

PortForwards& PORT_FORWARDS = *new PortForwards();

namespace {

const char* const kNotFound = "Port forward not found";

// A listening socket on 127.0.0.1:`port`; a failure names the address, then what `note` adds.
UniqueFd listen_or_fail(std::uint16_t port, const std::string& note = "") {
    try {
        return listen_on_loopback(port);
    } catch (const StartFailure& e) {
        throw StartFailure("Failed to bind to 127.0.0.1:" + std::to_string(port) + ": " + e.what() + note);
    }
}

bool same_listening_values(const PortForwardInput& a, const PortForwardInput& b) {
    return a.type == b.type && a.local_port == b.local_port && a.remote_host == b.remote_host &&
           a.remote_port == b.remote_port;
}

}  // namespace

PortForward* PortForwards::find(const std::string& server_id, const std::string& forward_id) {
    auto list = forwards_.find(server_id);
    if (list == forwards_.end()) return nullptr;
    auto it = std::find_if(list->second.begin(), list->second.end(),
                           [&](const PortForward& f) { return f.id == forward_id; });
    return it == list->second.end() ? nullptr : &*it;
}

void PortForwards::note_listener_failure(PortForward& f) {
    if (f.status != "active") return;
    std::lock_guard lock(tasks_lock_);
    auto task = tasks_.find(f.id);
    if (task == tasks_.end() || !task->second.listener) return;
    if (auto failure = task->second.listener->failure()) {
        f.status = "error";
        f.error_message = *failure;
    }
}

PortForwards::Task PortForwards::take_task(const std::string& forward_id, const std::string& note) {
    std::lock_guard tasks(tasks_lock_);
    auto node = tasks_.extract(forward_id);
    if (node.empty()) return {};
    log_out(note);
    return std::move(node.mapped());
}

std::vector<PortForward> PortForwards::list(const std::string& server_id) {
    std::lock_guard lock(forwards_lock_);
    auto it = forwards_.find(server_id);
    if (it == forwards_.end()) return {};
    for (auto& f : it->second) note_listener_failure(f);
    return it->second;
}

PortForward PortForwards::create(const std::string& server_id, const PortForwardInput& input) {
    PortForward f;
    f.id = new_uuid_v4();
    f.input = input;
    f.created_at = rfc3339_utc_now();
    f.server_id = server_id;
    std::lock_guard lock(forwards_lock_);
    forwards_[server_id].push_back(f);
    return f;
}

void PortForwards::update(const std::string& server_id, const std::string& forward_id, const PortForwardInput& input) {
    std::lock_guard lock(forwards_lock_);
    PortForward* f = find(server_id, forward_id);
    if (!f) throw PlainError(kNotFound);
    note_listener_failure(*f);
    bool listening = f->status == "active" || starting_.count(forward_id) > 0;
    if (listening && !same_listening_values(f->input, input))
        throw PlainError("Port forward is active: stop it before changing its type, ports or host");
    f->input = input;
}

void PortForwards::stop(const std::string& server_id, const std::string& forward_id) {
    log_out("🛑 [Port Forward] Stopping forward: " + echoed(forward_id));
    Task stopping;
    {
        std::lock_guard lock(forwards_lock_);
        PortForward* f = find(server_id, forward_id);
        if (!f) throw PlainError(kNotFound);
        stopping = take_task(forward_id, "✅ [Port Forward] Task aborted");
        f->status = "stopped";
        f->error_message.reset();
        log_out("✅ [Port Forward] Successfully stopped: " + f->input.name);
    }
    stopping = {};  // the listening port is closed before the answer
}

void PortForwards::remove(const std::string& server_id, const std::string& forward_id) {
    log_out("🗑️  [Port Forward] Deleting forward: " + echoed(forward_id));
    Task stopping;
    {
        std::lock_guard lock(forwards_lock_);
        auto list = forwards_.find(server_id);
        if (list == forwards_.end()) throw PlainError(kNotFound);
        // Whatever its status, a forward leaves no listener behind.
        stopping = take_task(forward_id, "✅ [Port Forward] Task aborted before deletion");
        std::erase_if(list->second, [&](const PortForward& f) { return f.id == forward_id; });
        log_out("✅ [Port Forward] Successfully deleted");
    }
    stopping = {};
}

PortForwards::Task PortForwards::launch(const PortForwardInput& values, const std::string& session_id,
                                        const std::function<std::shared_ptr<SSHManager>()>& ssh_manager) {
    if (values.type == "local-to-remote") {
        std::shared_ptr<SSHManager> manager = ssh_manager();
        UniqueFd listening = listen_or_fail(values.local_port);
        log_out("✅ [SSH Tunnel] Listening on 127.0.0.1:" + std::to_string(values.local_port));
        log_out("📡 [SSH Tunnel] Forwarding through SSH to " + values.remote_host + ":" +
                std::to_string(values.remote_port));
        SshTunnelRoute route{manager, session_id, values.remote_host, values.remote_port, values.local_port};
        return {run_ssh_tunnel_listener(std::move(listening), std::move(route)), manager};
    }
    if (values.type == "remote-to-local") {
        // Loopback only: anything wider would be an unauthenticated relay open to the whole network.
        UniqueFd listening = listen_or_fail(values.remote_port,
                                            ". Note: Remote-to-local forwarding requires the remote server to accept "
                                            "connections on this port.");
        log_out("✅ [Remote→Local] Listening on 127.0.0.1:" + std::to_string(values.remote_port) +
                " (this machine only)");
        log_out("📡 [Remote→Local] Forwarding to local " + values.remote_host + ":" + std::to_string(values.local_port));
        return {run_remote_to_local_listener(std::move(listening), {values.remote_host, values.local_port}), nullptr};
    }
    throw StartFailure("Unsupported forward type: " + values.type);
}

void PortForwards::start(const std::string& server_id, const std::string& forward_id, const std::string& session_id,
                         const std::function<std::shared_ptr<SSHManager>()>& ssh_manager) {
    log_out("🚀 [Port Forward] Starting forward: " + echoed(forward_id));
    PortForwardInput values;
    {
        std::lock_guard lock(forwards_lock_);
        if (forwards_.find(server_id) == forwards_.end()) throw PlainError("Server not found");
        PortForward* f = find(server_id, forward_id);
        if (!f) throw PlainError(kNotFound);
        note_listener_failure(*f);
        if (f->status == "active") throw PlainError("Port forward is already active");
        // Two starts that overlap would both pass the check above; the second waits for nothing and says so.
        if (starting_.count(forward_id)) throw PlainError("Port forward is already starting");
        if (f->input.type == "dynamic")
            throw PlainError("Dynamic (SOCKS) forwarding is not yet supported. Coming in a future update!");
        values = f->input;
        starting_.insert(forward_id);
    }

    Task task;
    std::optional<std::string> failure;
    try {
        task = launch(values, session_id, ssh_manager);
    } catch (const StartFailure& e) {
        failure = e.what();
    } catch (...) {
        std::lock_guard lock(forwards_lock_);
        starting_.erase(forward_id);
        throw;
    }

    Task dropped;  // stopped once the locks are released
    {
        std::lock_guard lock(forwards_lock_);
        starting_.erase(forward_id);
        PortForward* f = find(server_id, forward_id);
        if (!f) {
            dropped = std::move(task);  // deleted meanwhile: nothing may keep listening for it
        } else if (failure) {
            f->status = "error";
            f->error_message = *failure;
            log_out("❌ [Port Forward] Failed to start: " + *failure);
        } else {
            {
                std::lock_guard tasks(tasks_lock_);
                Task& slot = tasks_[forward_id];
                dropped = std::move(slot);  // one that ended on its own; never left running unowned
                slot = std::move(task);
            }
            f->status = "active";
            f->error_message.reset();
            log_out("✅ [Port Forward] Successfully started: " + f->input.name);
        }
    }
    dropped = {};
    if (failure) throw PlainError(*failure);
}

void PortForwards::stop_riding_on(const SSHManager& manager) {
    std::vector<Task> stopping;  // stopped once the locks are released
    {
        std::lock_guard lock(forwards_lock_);
        std::lock_guard tasks(tasks_lock_);
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            if (it->second.rides_on.get() != &manager) {
                ++it;
                continue;
            }
            log_out("🛑 [Port Forward] Stopping forward: " + it->first + " (its profile was closed)");
            for (auto& [server, list] : forwards_)
                for (auto& f : list)
                    if (f.id == it->first) {
                        f.status = "stopped";
                        f.error_message.reset();
                    }
            stopping.push_back(std::move(it->second));
            it = tasks_.erase(it);
        }
    }
}

}  // namespace k5
