/*
 * Keeps a profile's forward definitions per server, plus the running listener of each started
 * forward. Changes take forwards_lock_, write to the pool when there is one, and only then change
 * the in-memory list. Running listeners live as Tasks in tasks_ under tasks_lock_, and dropping a
 * Task stops its listener. Each caller moves Tasks out under the locks and drops them only after
 * releasing them. Status is refreshed lazily: a failed listener or an ended SSH session is noticed
 * when list, update, start or follow_session next looks at the forward.
 */
#include "remote/port_forward/port_forwards.hpp"

#include <algorithm>
#include <cctype>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/time_text.hpp"
#include "remote/port_forward/forward_records.hpp"
#include "remote/port_forward/socks_forward.hpp"
#include "remote/port_forward/tunnels.hpp"
#include "remote/ssh/ssh_manager.hpp"

namespace k5 {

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

// Only these fields need a new listener; name, auto_start and auto_reconnect may change while the
// forward runs.
bool same_listening_values(const PortForwardInput& a, const PortForwardInput& b) {
    return a.type == b.type && a.local_port == b.local_port && a.remote_host == b.remote_host &&
           a.remote_port == b.remote_port;
}

}  // namespace

PortForwards::PortForwards(std::shared_ptr<SSHManager> ssh_manager, std::shared_ptr<db::Pool> pool)
    : ssh_manager_(std::move(ssh_manager)), pool_(std::move(pool)) {
    // Without a pool, the maps start empty and the definitions live only in memory.
    if (!pool_) return;
    for (auto& f : forward_records::load_all(*pool_)) {
        // Loaded forwards get fresh zeroed counters, so their byte counts start at 0.
        counters_[f.id] = std::make_shared<ForwardCounters>();
        forwards_[f.server_id].push_back(std::move(f));
    }
}

// Linear search in the server's list. The pointer points into the vector and is only good until
// that list changes, hence the lock.
PortForward* PortForwards::find(const std::string& server_id, const std::string& forward_id) {
    auto list = forwards_.find(server_id);
    if (list == forwards_.end()) return nullptr;
    auto it = std::find_if(list->second.begin(), list->second.end(),
                           [&](const PortForward& f) { return f.id == forward_id; });
    return it == list->second.end() ? nullptr : &*it;
}

void PortForwards::note_listener_failure(PortForward& f) {
    // Only an active forward can have a failed listener to report. tasks_lock_ is taken inside
    // forwards_lock_, in the declared lock order.
    if (f.status != "active") return;
    std::lock_guard lock(tasks_lock_);
    auto task = tasks_.find(f.id);
    if (task == tasks_.end() || !task->second.listener()) return;
    // The failed listener stays in tasks_; the forward keeps "error" until it is stopped or
    // started again, and either one drops that Task.
    if (auto failure = task->second.listener()->failure()) {
        f.status = "error";
        f.error_message = *failure;
    }
}

PortForwards::Task PortForwards::take_task(const std::string& forward_id, const std::string& note) {
    std::lock_guard tasks(tasks_lock_);
    // extract takes the entry out with its Task intact, so the caller can stop it later outside
    // the locks; the note is logged only if a listener was there.
    auto node = tasks_.extract(forward_id);
    if (node.empty()) return {};
    log_out(note);
    return std::move(node.mapped());
}

std::vector<PortForward> PortForwards::list(const std::string& server_id) {
    // Declared before the lock guard, so these Tasks are destroyed after the lock is released.
    std::vector<Task> stopping;  // stopped once the lock is released
    std::lock_guard lock(forwards_lock_);
    auto it = forwards_.find(server_id);
    if (it == forwards_.end()) return {};
    for (auto& f : it->second) {
        note_listener_failure(f);
        note_session_end(f, stopping);
        // The live byte count is copied into the definition so the returned copies show it.
        if (auto c = counters_.find(f.id); c != counters_.end()) f.bytes_transferred = c->second->bytes.load();
    }
    return it->second;
}

void PortForwards::note_session_end(PortForward& f, std::vector<Task>& stopping) {
    if (f.status != "active") return;
    // The session id is copied out so that tasks_lock_ is released before session_end queries the
    // SSH manager.
    std::string carrier;
    {
        std::lock_guard tasks(tasks_lock_);
        if (auto task = tasks_.find(f.id); task != tasks_.end()) carrier = task->second.session_id();
    }
    // An empty id marks a locally relayed forward (remote-to-local); no session can end under it.
    if (carrier.empty()) return;
    auto why = session_end(carrier);
    if (!why) return;
    stopping.push_back(take_task(f.id, "🔌 [Port Forward] " + f.input.name + " stopped: " + *why));
    f.status = "stopped";
    f.error_message = *why;
    // The status is "stopped", not "error", with the reason as its message; orphaned_ lets
    // follow_session restart the forward on a new session.
    orphaned_.insert(f.id);
}

PortForward PortForwards::create(const std::string& server_id, const PortForwardInput& input) {
    PortForward f;
    f.id = new_uuid_v4();
    f.input = input;
    f.created_at = rfc3339_utc_now();
    f.server_id = server_id;
    std::lock_guard lock(forwards_lock_);
    // If the insert throws, nothing below runs, so the list never shows an unsaved forward.
    if (pool_) forward_records::insert(*pool_, f);
    forwards_[server_id].push_back(f);
    counters_[f.id] = std::make_shared<ForwardCounters>();
    return f;
}

void PortForwards::update(const std::string& server_id, const std::string& forward_id, const PortForwardInput& input) {
    std::lock_guard lock(forwards_lock_);
    PortForward* f = find(server_id, forward_id);
    if (!f) throw PlainError(kNotFound);
    note_listener_failure(*f);
    // A start between its check and its listener counts as listening; otherwise the old port could
    // be opened while the new values show.
    bool listening = f->status == "active" || starting_.count(forward_id) > 0;
    if (listening && !same_listening_values(f->input, input))
        throw PlainError("Port forward is active: stop it before changing its type, ports or host");
    if (pool_) forward_records::update(*pool_, forward_id, input);
    f->input = input;
}

void PortForwards::stop(const std::string& server_id, const std::string& forward_id) {
    log_out("🛑 [Port Forward] Stopping forward: " + echoed(forward_id));
    Task stopping;
    {
        std::lock_guard lock(forwards_lock_);
        PortForward* f = find(server_id, forward_id);
        if (!f) throw PlainError(kNotFound);
        // Stopping a forward that is not running still succeeds and clears its status and error;
        // the note is logged only if a listener was taken.
        stopping = take_task(forward_id, "✅ [Port Forward] Task aborted");
        orphaned_.erase(forward_id);  // stopped by hand: it follows no new session
        f->status = "stopped";
        f->error_message.reset();
        log_out("✅ [Port Forward] Successfully stopped: " + f->input.name);
    }
    // Dropping the Task calls the listener's stop(), which waits for its socket to close, outside
    // forwards_lock_.
    stopping = {};  // the listening port is closed before the answer
}

void PortForwards::remove(const std::string& server_id, const std::string& forward_id) {
    log_out("🗑️  [Port Forward] Deleting forward: " + echoed(forward_id));
    Task stopping;
    {
        std::lock_guard lock(forwards_lock_);
        auto list = forwards_.find(server_id);
        // An unknown server is an error, while an unknown forward on a known server is not.
        if (list == forwards_.end()) throw PlainError(kNotFound);
        // Whatever its status, a forward leaves no listener behind.
        bool listed = std::any_of(list->second.begin(), list->second.end(),
                                  [&](const PortForward& f) { return f.id == forward_id; });
        if (!listed) return;  // an id not in the server's list is no error
        // The pool row goes first; if that throws, the list, tasks and counters stay as they were.
        if (pool_) forward_records::remove(*pool_, forward_id);
        stopping = take_task(forward_id, "✅ [Port Forward] Task aborted before deletion");
        std::erase_if(list->second, [&](const PortForward& f) { return f.id == forward_id; });
        // Relays still running keep their counters through their RelaySlot's shared pointer.
        counters_.erase(forward_id);
        orphaned_.erase(forward_id);
        log_out("✅ [Port Forward] Successfully deleted");
    }
    stopping = {};
}

PortForwards::Task PortForwards::launch(const PortForwardInput& values, const std::string& session_id,
                                        std::shared_ptr<ForwardCounters> counters) {
    // Each type binds its socket here, so a bind failure becomes a StartFailure that start()
    // records as the forward's error.
    if (values.type == "local-to-remote") {
        UniqueFd listening = listen_or_fail(values.local_port);
        log_out("✅ [SSH Tunnel] Listening on 127.0.0.1:" + std::to_string(values.local_port));
        log_out("📡 [SSH Tunnel] Forwarding through SSH to " + values.remote_host + ":" +
                std::to_string(values.remote_port));
        SshTunnelRoute route{ssh_manager_, session_id, values.remote_host, values.remote_port, values.local_port};
        return Task(run_ssh_tunnel_listener(loop_, std::move(listening), std::move(route), std::move(counters)),
                    session_id);
    }
    if (values.type == "remote-to-local") {
        // Loopback only: anything wider would be an unauthenticated relay open to the whole network.
        UniqueFd listening = listen_or_fail(values.remote_port,
                                            ". Note: Remote-to-local forwarding requires the remote server to accept "
                                            "connections on this port.");
        log_out("✅ [Remote→Local] Listening on 127.0.0.1:" + std::to_string(values.remote_port) +
                " (this machine only)");
        log_out("📡 [Remote→Local] Forwarding to local " + values.remote_host + ":" + std::to_string(values.local_port));
        // Relayed locally: no session carries it.
        return Task(run_remote_to_local_listener(loop_, std::move(listening), {values.remote_host, values.local_port},
                                                 std::move(counters)),
                    "");
    }
    if (values.type == "dynamic") {
        UniqueFd listening = listen_or_fail(values.local_port);
        log_out("✅ [SOCKS] Listening on 127.0.0.1:" + std::to_string(values.local_port) +
                " (SOCKS5, SOCKS4 and 4a; names resolved by the server)");
        // Empty host and port 0: each SOCKS request names its own target.
        SshTunnelRoute route{ssh_manager_, session_id, "", 0, values.local_port};
        return Task(run_socks_listener(loop_, std::move(listening), std::move(route), std::move(counters)), session_id);
    }
    // The definition accepts any type text, so an unknown one is refused only here.
    throw StartFailure("Unsupported forward type: " + values.type);
}

void PortForwards::start(const std::string& server_id, const std::string& forward_id, const std::string& session_id) {
    log_out("🚀 [Port Forward] Starting forward: " + echoed(forward_id));
    PortForwardInput values;
    std::shared_ptr<ForwardCounters> counters;
    {
        std::lock_guard lock(forwards_lock_);
        // close() sets closed_ under this same lock, so the check cannot race it.
        if (closed_) throw AppError::auth("No active profile");
        if (forwards_.find(server_id) == forwards_.end()) throw PlainError("Server not found");
        PortForward* f = find(server_id, forward_id);
        if (!f) throw PlainError(kNotFound);
        note_listener_failure(*f);
        if (f->status == "active") throw PlainError("Port forward is already active");
        // Two starts that overlap would both pass the check above; the second waits for nothing and says so.
        if (starting_.count(forward_id)) throw PlainError("Port forward is already starting");
        values = f->input;
        // operator[] leaves a null entry for a forward without counters; the next line fills it.
        counters = counters_[forward_id];
        if (!counters) counters = counters_[forward_id] = std::make_shared<ForwardCounters>();
        // Marked as starting before the lock is released; every path below erases the mark again.
        starting_.insert(forward_id);
        // A start by hand cancels a pending move to a new session.
        orphaned_.erase(forward_id);
    }

    Task task;
    std::optional<std::string> failure;
    try {
        // launch runs without the locks, so binding and starting the listener never block list or
        // the other calls.
        task = launch(values, session_id, std::move(counters));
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
        // The new listener is dropped here, which stops it.
        if (!f || closed_) {
            dropped = std::move(task);  // deleted or closed meanwhile: nothing may keep listening for it
        } else if (failure) {
            f->status = "error";
            f->error_message = *failure;
            log_out("❌ [Port Forward] Failed to start: " + *failure);
        } else {
            {
                std::lock_guard tasks(tasks_lock_);
                Task& slot = tasks_[forward_id];
                // A Task can still be here when a fatal accept error turned the status to "error"
                // without taking the Task.
                dropped = std::move(slot);  // one that ended on its own; never left running unowned
                slot = std::move(task);
            }
            f->status = "active";
            f->error_message.reset();
            log_out("✅ [Port Forward] Successfully started: " + f->input.name);
        }
    }
    dropped = {};
    // Thrown only after the dropped listener has been stopped.
    if (failure) throw PlainError(*failure);
}

std::optional<std::string> PortForwards::session_end(const std::string& session_id) const {
    try {
        auto conn = ssh_manager_->connection(session_id);
        // An open connection means the session still carries the forward.
        if (!conn->is_closed()) return std::nullopt;
        std::string why = conn->end_reason();
        if (why.empty()) return "The SSH session has ended";
        // The first letter is made upper case: "connection reset" becomes "Connection reset".
        why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
        return why;
    } catch (const AppError& e) {
        // A session the manager no longer knows counts as ended; other AppErrors go to the caller.
        if (e.kind() == ErrorKind::NotFound) return "The SSH session has ended";
        throw;
    }
}

std::vector<PortForward> PortForwards::follow_session(const std::string& server_id, const std::string& session_id) {
    std::vector<std::string> moving;
    std::vector<Task> stopping;  // stopped once the locks are released
    {
        std::lock_guard lock(forwards_lock_);
        auto list = forwards_.find(server_id);
        if (list == forwards_.end()) return {};
        for (auto& f : list->second) {
            note_listener_failure(f);
            note_session_end(f, stopping);
            // Only orphaned forwards move, including those that note_session_end just marked.
            // erase both tests and clears the mark, so each session end gives one move.
            if (orphaned_.erase(f.id) == 0) continue;
            log_out("🔁 [Port Forward] Moving " + f.input.name + " to a new session");
            moving.push_back(f.id);
        }
    }
    // The old listeners are stopped before any new one starts, because the new ones bind the same
    // ports.
    stopping.clear();
    std::vector<PortForward> moved;
    for (const auto& id : moving) {
        // start() takes the locks itself. A PlainError leaves its text on the forward and the loop
        // goes on; any other exception leaves the loop.
        try {
            start(server_id, id, session_id);
        } catch (const PlainError&) {
            // the forward shows the error
        }
        std::lock_guard lock(forwards_lock_);
        // A forward deleted during its start is not in the answer.
        if (PortForward* f = find(server_id, id)) moved.push_back(*f);
    }
    return moved;
}

void PortForwards::reload() {
    if (!pool_) return;
    // The database is read before the lock is taken; a failed read throws and changes nothing.
    auto saved = forward_records::load_all(*pool_);
    std::vector<Task> stopping;  // stopped once the locks are released
    std::lock_guard lock(forwards_lock_);
    std::set<std::string> ids;
    for (const auto& f : saved) ids.insert(f.id);
    std::map<std::string, std::vector<PortForward>> next;
    // Every known server keeps an entry, even an empty one, so start does not answer "Server not
    // found" after all of a server's forwards were deleted elsewhere.
    for (const auto& [server, list] : forwards_) next[server];
    for (auto& f : saved) {
        if (PortForward* known = find(f.server_id, f.id)) {
            if (known->status == "active" && !same_listening_values(known->input, f.input)) {
                stopping.push_back(take_task(f.id, "🔁 [Port Forward] " + known->input.name + " changed elsewhere"));
                known->status = "stopped";
                known->error_message.reset();
            }
            // Saved rows carry no status, so status and error come from the in-memory copy;
            // forwards new to this machine stay "stopped".
            f.status = known->status;
            f.error_message = known->error_message;
        }
        // A known forward keeps its counters, so its byte count goes on from where it was.
        if (!counters_[f.id]) counters_[f.id] = std::make_shared<ForwardCounters>();
        next[f.server_id].push_back(std::move(f));
    }
    for (auto& [server, list] : forwards_)
        for (auto& f : list)
            if (!ids.count(f.id)) {
                stopping.push_back(take_task(f.id, "🗑️  [Port Forward] " + f.input.name + " deleted elsewhere"));
                counters_.erase(f.id);
                orphaned_.erase(f.id);
            }
    // The whole map is replaced; within each server, the order is load_all's creation order.
    forwards_ = std::move(next);
}

void PortForwards::close() {
    std::map<std::string, Task> stopping;
    {
        std::lock_guard lock(forwards_lock_);
        // Set before the tasks are taken. start() checks closed_ under this lock both before and
        // after launch, so no later start can put a listener back.
        closed_ = true;
        std::lock_guard tasks(tasks_lock_);
        // Every Task is taken at once, including those whose status already left "active".
        stopping.swap(tasks_);
        for (auto& [server, list] : forwards_)
            for (auto& f : list)
                if (stopping.count(f.id)) {
                    log_out("🛑 [Port Forward] Stopping forward: " + f.id + " (its profile was closed)");
                    f.status = "stopped";
                    f.error_message.reset();
                }
    }
    // The listeners stop here, outside the locks.
    stopping.clear();
    // The loop is closed only after every listener has been stopped.
    loop_.close();  // ends the relays that outlived their listeners, and joins the loop's threads
}

}  // namespace k5
