/*
 * Keeps one entry per running transfer id, holding its session and a stop_source shared with the
 * Registration that add() returns. cancel, pause, cancel_session and close only request stops
 * under the mutex; the transfer sees the request through its token or check(). A Registration's
 * destructor calls remove(), which erases an entry only when its stop_source shares the
 * registration's stop state, so an entry under the same id made by another add() is left alone.
 */
#include "remote/transfer/transfer_registry.hpp"

namespace k5 {

TransferRegistry::Registration::~Registration() {
    // A moved-from Registration has an empty owner_, because the defaulted move empties the
    // source's shared_ptr, so only the last holder removes the entry.
    if (owner_) owner_->remove(id_, stop_);
}

void TransferRegistry::Registration::check() const {
    if (stop_.stop_requested()) throw TransferCancelled();
}

TransferRegistry::Registration TransferRegistry::add(const std::string& transfer_id, const std::string& session_id) {
    std::stop_source stop;
    std::lock_guard lock(lock_);
    if (entries_.count(transfer_id)) {
        // The id is the page's text: only its start goes into the message.
        std::string shown = transfer_id.size() > 200 ? transfer_id.substr(0, 200) + "…" : transfer_id;
        throw AppError::invalid_input("Transfer already running: " + shown);
    }
    // After close() a new transfer is still registered, but its stop is already requested, so its
    // first check() throws TransferCancelled.
    if (closed_) stop.request_stop();
    auto pausing = std::make_shared<std::atomic<bool>>(false);
    entries_.emplace(transfer_id, Entry{session_id, stop, pausing});
    return Registration(shared_from_this(), transfer_id, stop, pausing);
}

bool TransferRegistry::cancel(const std::string& transfer_id) {
    std::lock_guard lock(lock_);
    auto it = entries_.find(transfer_id);
    if (it == entries_.end()) return false;
    it->second.stop.request_stop();
    return true;
}

bool TransferRegistry::pause(const std::string& transfer_id) {
    std::lock_guard lock(lock_);
    auto it = entries_.find(transfer_id);
    // A transfer that is already stopping (cancelled, paused or closed) is not turned into a
    // pause: this answers false and leaves the flag as it was.
    if (it == entries_.end() || it->second.stop.stop_requested()) return false;
    // The flag is set before the stop, so whoever sees the stop and then reads the flag learns
    // that it was a pause.
    it->second.pausing->store(true);
    it->second.stop.request_stop();
    return true;
}

std::size_t TransferRegistry::cancel_session(const std::string& session_id) {
    std::lock_guard lock(lock_);
    std::size_t n = 0;
    for (auto& [id, e] : entries_) {
        if (e.session_id != session_id) continue;
        e.stop.request_stop();
        ++n;
    }
    return n;
}

void TransferRegistry::close() {
    std::lock_guard lock(lock_);
    closed_ = true;
    for (auto& [id, e] : entries_) e.stop.request_stop();
}

std::size_t TransferRegistry::running() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

void TransferRegistry::remove(const std::string& transfer_id, const std::stop_source& stop) {
    std::lock_guard lock(lock_);
    auto it = entries_.find(transfer_id);
    if (it != entries_.end() && it->second.stop == stop) entries_.erase(it);
}

}  // namespace k5
