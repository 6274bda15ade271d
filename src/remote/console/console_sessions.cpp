/*
 * Keeps the running console sessions by id. start creates each one under a fresh id; the
 * per-session calls look it up under the lock and act on it outside the lock. stop moves a session
 * to a stopping list so its thread can finish, and close stops everything and refuses later
 * starts.
 */
#include "remote/console/console_sessions.hpp"

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "remote/console/console_session.hpp"

namespace k5 {

// Destruction stops every session and waits for each thread.
ConsoleSessions::~ConsoleSessions() { close(); }

std::string ConsoleSessions::start(EventSink& events, UniqueFd line, std::unique_ptr<ConsoleCodec> codec,
                                   std::shared_ptr<SessionLog> log) {
    std::string id = new_uuid_v4();
    std::lock_guard lock(lock_);
    // After close no session can be started; the error reads as if no profile were active.
    if (closed_) throw AppError::auth("No active profile");
    // Stopped sessions whose threads have ended are dropped here; their destructors join threads
    // that have already finished.
    std::erase_if(stopping_, [](const auto& s) { return s->finished(); });
    // If ConsoleSession::start throws, the id is never added.
    sessions_[id] = ConsoleSession::start(events, id, std::move(line), std::move(codec), std::move(log));
    return id;
}

// The returned shared_ptr keeps the session alive while the caller uses it, even if stop or close
// runs meanwhile.
std::shared_ptr<ConsoleSession> ConsoleSessions::find(const std::string& id) {
    std::lock_guard lock(lock_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) throw AppError::not_found("Session not found: " + echoed(id));
    return it->second;
}

bool ConsoleSessions::contains(const std::string& id) {
    std::lock_guard lock(lock_);
    return sessions_.contains(id);
}

void ConsoleSessions::input(const std::string& id, std::string_view text) { find(id)->input(text); }

void ConsoleSessions::resize(const std::string& id, std::uint16_t cols, std::uint16_t rows) {
    find(id)->resize(cols, rows);
}

void ConsoleSessions::set_visible(const std::string& id, bool visible) { find(id)->set_visible(visible); }

void ConsoleSessions::send_break(const std::string& id) { find(id)->send_break(); }

std::optional<std::string> ConsoleSessions::log_path(const std::string& id) { return find(id)->log_path(); }

void ConsoleSessions::stop(const std::string& id) {
    std::lock_guard lock(lock_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) throw AppError::not_found("Session not found: " + echoed(id));
    it->second->stop();
    // Kept rather than destroyed here: destroying a session joins its thread, which would wait
    // while holding the lock.
    stopping_.push_back(std::move(it->second));
    sessions_.erase(it);
}

void ConsoleSessions::close() {
    std::vector<std::shared_ptr<ConsoleSession>> all;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
        for (auto& [id, s] : sessions_) all.push_back(std::move(s));
        sessions_.clear();
        for (auto& s : stopping_) all.push_back(std::move(s));
        stopping_.clear();
    }
    // Sessions are moved out under the lock, then stopped and destroyed outside it, so joining
    // their threads never holds the lock.
    for (auto& s : all) s->stop();
    all.clear();  // each joins its thread
}

}  // namespace k5
