#pragma once
// The process-wide port forwards: their definitions and the listeners of the running ones. They belong
// to no profile and live only in memory. Failures are plain texts (PlainError), shown as they are.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "remote/port_forward/forward_listener.hpp"
#include "remote/port_forward/port_forward.hpp"

namespace k5 {

class SSHManager;

// Lock order: the definitions' lock before the tasks' lock. Listeners never take either, so stopping one
// (which waits for its thread) is safe under both.
class PortForwards {
public:
    std::vector<PortForward> list(const std::string& server_id);
    PortForward create(const std::string& server_id, const PortForwardInput& input);
    // While the forward listens (or is being started), its type, ports and host stay as they are: what the
    // list shows is what listens.
    void update(const std::string& server_id, const std::string& forward_id, const PortForwardInput& input);
    void stop(const std::string& server_id, const std::string& forward_id);
    void remove(const std::string& server_id, const std::string& forward_id);

    // Starts the forward's listener. `ssh_manager` is asked only for a local-to-remote forward, after the
    // checks; its AppError (no active profile) is passed on and leaves the record as it was.
    void start(const std::string& server_id, const std::string& forward_id, const std::string& session_id,
               const std::function<std::shared_ptr<SSHManager>()>& ssh_manager);

    // Stops the local-to-remote forwards relayed through `manager`'s sessions (its profile was closed).
    void stop_riding_on(const SSHManager& manager);

private:
    struct Task {
        std::unique_ptr<ForwardListener> listener;
        std::shared_ptr<SSHManager> rides_on;  // null for remote-to-local
    };

    PortForward* find(const std::string& server_id, const std::string& forward_id);  // under forwards_lock_
    // A listener that ended on a fatal accept error turns its forward's "active" into "error".
    void note_listener_failure(PortForward& f);  // under forwards_lock_
    // Takes the forward's running listener out of the tasks, logging `note` when there was one; the caller
    // stops it once the locks are released.
    Task take_task(const std::string& forward_id, const std::string& note);  // under forwards_lock_
    static Task launch(const PortForwardInput& values, const std::string& session_id,
                       const std::function<std::shared_ptr<SSHManager>()>& ssh_manager);

    std::mutex forwards_lock_;
    std::map<std::string, std::vector<PortForward>> forwards_;  // server id → definitions, in creation order
    std::set<std::string> starting_;                            // forward ids between check and listener
    std::mutex tasks_lock_;
    std::map<std::string, Task> tasks_;  // forward id → its running listener
};

// The one registry of the process; lives as long as the process.
extern PortForwards& PORT_FORWARDS;

}  // namespace k5
