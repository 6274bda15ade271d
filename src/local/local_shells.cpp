/*
 * Keeps the local shells by fresh UUID and forwards each per-id call to the session found under
 * the lock. The session's own work runs after the lock is released, on a shared pointer copied out
 * of the map. A stop moves the session from the map to `stopping_`, where it stays until its
 * thread reports finished.
 */
#include "local/local_shells.hpp"

#include "core/app_error.hpp"
#include "core/ids.hpp"
#include "local/local_shell_session.hpp"

namespace k5 {

std::string LocalShells::start(EventSink& events, const std::optional<std::string>& directory,
                               std::shared_ptr<SessionLog> log) {
    std::string id = new_uuid_v4();
    // The shell starts before the lock is taken, so a slow start holds up no other id; the id
    // becomes findable only once it is in the map.
    auto session = LocalShellSession::start(events, id, directory, std::move(log));
    std::lock_guard guard(lock);
    sessions.emplace(id, std::move(session));
    return id;
}

std::shared_ptr<LocalShellSession> LocalShells::find(const std::string& id) {
    std::lock_guard guard(lock);
    auto it = sessions.find(id);
    if (it == sessions.end()) throw PlainError("Session not found");
    // A copy of the pointer is returned, which keeps the session alive for the caller even if a
    // concurrent stop erases it from the map.
    return it->second;
}

void LocalShells::input(const std::string& id, std::string data, std::function<void(std::optional<std::string>)> done) {
    find(id)->write(std::move(data), std::move(done));
}

std::string LocalShells::directory(const std::string& id) { return find(id)->directory(); }

std::optional<std::string> LocalShells::log_path(const std::string& id) { return find(id)->log_path(); }

void LocalShells::resize(const std::string& id, std::uint16_t cols, std::uint16_t rows) {
    find(id)->resize(cols, rows);
}

void LocalShells::set_visible(const std::string& id, bool visible) { find(id)->set_visible(visible); }

void LocalShells::stop(const std::string& id) {
    std::shared_ptr<LocalShellSession> session;
    std::vector<std::shared_ptr<LocalShellSession>> ended;  // joined outside the lock, without waiting
    {
        std::lock_guard guard(lock);
        // Each stop prunes the sessions whose threads have returned: they are destroyed when
        // `ended` goes out of scope after the lock is released, and joining them waits for
        // nothing.
        std::erase_if(stopping_, [&](auto& s) {
            if (!s->finished()) return false;
            ended.push_back(std::move(s));
            return true;
        });
        auto it = sessions.find(id);
        if (it == sessions.end()) return;
        session = it->second;
        sessions.erase(it);
        stopping_.push_back(session);
    }
    // Called outside the lock; it only signals the session's thread, which then ends the shell on
    // its own.
    session->stop();
}

}  // namespace k5
