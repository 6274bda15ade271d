#pragma once
// A profile's port forwards: their definitions and the listeners of the running ones. Failures are plain
// texts (PlainError), shown as they are.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "profile/db/database.hpp"
#include "remote/port_forward/forward_listener.hpp"
#include "remote/port_forward/port_forward.hpp"
#include "remote/port_forward/relay_loop.hpp"

namespace k5 {

class SSHManager;

// Lock order: the definitions' lock before the tasks' lock. Listeners never take either, so stopping one
// (which waits for the loop to close its socket) is safe under both. Every listener and relay runs on the
// one loop this object owns; close() ends them all and joins the loop's threads.
class PortForwards {
public:
    // Local-to-remote forwards relay through `ssh_manager`'s sessions. With a pool, the definitions are the
    // profile's saved ones (read here, each change written before it shows); without, they live in memory.
    explicit PortForwards(std::shared_ptr<SSHManager> ssh_manager, std::shared_ptr<db::Pool> pool = nullptr);
    ~PortForwards() { close(); }
    PortForwards(const PortForwards&) = delete;
    PortForwards& operator=(const PortForwards&) = delete;

    std::vector<PortForward> list(const std::string& server_id);
    PortForward create(const std::string& server_id, const PortForwardInput& input);
    // While the forward listens (or is being started), its type, ports and host stay as they are: what the
    // list shows is what listens.
    void update(const std::string& server_id, const std::string& forward_id, const PortForwardInput& input);
    void stop(const std::string& server_id, const std::string& forward_id);
    void remove(const std::string& server_id, const std::string& forward_id);

    // Starts the forward's listener; a local-to-remote forward relays through the session `session_id`.
    void start(const std::string& server_id, const std::string& forward_id, const std::string& session_id);
    // Moves the server's running forwards whose session has ended (its connection lost, or the session gone)
    // onto `session_id`, a new one to the same server: each listener is started again there. Answers the
    // forwards moved; one that cannot start again is left in error, with its reason.
    std::vector<PortForward> follow_session(const std::string& server_id, const std::string& session_id);

    // Reads the saved definitions again (a sync brought another machine's changes): new ones appear, those
    // gone are stopped and dropped, and a running one whose type, ports or host changed is stopped, so what
    // the list shows is what listens.
    void reload();

    // Stops every running forward (the profile is closing); later starts are refused.
    void close();

private:
    // A running listener; stopped when its Task is dropped or replaced.
    class Task {
    public:
        Task() = default;
        Task(std::shared_ptr<ForwardListener> listener, std::string session_id)
            : listener_(std::move(listener)), session_id_(std::move(session_id)) {}
        Task(Task&& o) noexcept = default;
        Task& operator=(Task&& o) noexcept {
            if (this != &o) {
                stop();
                listener_ = std::move(o.listener_);
                session_id_ = std::move(o.session_id_);
            }
            return *this;
        }
        ~Task() { stop(); }
        const std::shared_ptr<ForwardListener>& listener() const { return listener_; }
        // The session its connections go through.
        const std::string& session_id() const { return session_id_; }

    private:
        void stop() {
            if (listener_) listener_->stop();
            listener_.reset();
        }
        std::shared_ptr<ForwardListener> listener_;
        std::string session_id_;
    };
    // Why `session_id` no longer carries anything (unknown to the SSH manager, or its connection ended);
    // nullopt while it does.
    std::optional<std::string> session_end(const std::string& session_id) const;
    // A running forward whose session has ended is stopped with the reason, and kept to follow a new
    // session to its server.
    void note_session_end(PortForward& f, std::vector<Task>& stopping);  // under forwards_lock_

    PortForward* find(const std::string& server_id, const std::string& forward_id);  // under forwards_lock_
    // A listener that ended on a fatal accept error turns its forward's "active" into "error".
    void note_listener_failure(PortForward& f);  // under forwards_lock_
    // Takes the forward's running listener out of the tasks, logging `note` when there was one; the caller
    // stops it once the locks are released.
    Task take_task(const std::string& forward_id, const std::string& note);  // under forwards_lock_
    Task launch(const PortForwardInput& values, const std::string& session_id,
                std::shared_ptr<ForwardCounters> counters);

    const std::shared_ptr<SSHManager> ssh_manager_;
    const std::shared_ptr<db::Pool> pool_;
    RelayLoop loop_;       // outlives the tasks below
    bool closed_ = false;  // under forwards_lock_
    std::mutex forwards_lock_;
    std::map<std::string, std::vector<PortForward>> forwards_;  // server id → definitions, in creation order
    std::set<std::string> starting_;                            // forward ids between check and listener
    std::set<std::string> orphaned_;  // forward ids stopped as their session ended, to follow a new one
    std::map<std::string, std::shared_ptr<ForwardCounters>> counters_;  // forward id → its counts
    std::mutex tasks_lock_;
    std::map<std::string, Task> tasks_;  // forward id → its running listener
};

}  // namespace k5
