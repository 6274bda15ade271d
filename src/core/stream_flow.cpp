/*
 * Counts unacknowledged bytes under one mutex. sent pauses the stream above the high mark unless
 * it is closed, and acknowledged resumes it at or below the low mark. reset and close resume at
 * once, and resuming wakes both blocked waiters and the on_room callback.
 */
#include "core/stream_flow.hpp"

namespace k5 {

void StreamFlow::sent(std::size_t bytes) {
    std::lock_guard lock(mu_);
    outstanding_ += bytes;
    // With the defaults, the send that takes outstanding past 1048576 bytes pauses the stream, and
    // it resumes once outstanding falls to 262144 or fewer.
    if (outstanding_ > high_ && !closed_) paused_ = true;
}

void StreamFlow::acknowledged(std::size_t bytes) {
    std::unique_lock lock(mu_);
    // A late acknowledgement from before a reset may exceed what is outstanding.
    outstanding_ -= std::min(bytes, outstanding_);
    if (paused_ && outstanding_ <= low_) resume_locked(lock);
}

void StreamFlow::reset() {
    std::unique_lock lock(mu_);
    outstanding_ = 0;
    if (paused_) resume_locked(lock);
}

void StreamFlow::close() {
    std::unique_lock lock(mu_);
    if (closed_) return;
    closed_ = true;
    resume_locked(lock);
}

void StreamFlow::resume_locked(std::unique_lock<std::mutex>& lock) {
    paused_ = false;
    auto wake = wake_;
    // The callback is copied and the lock released before anyone is woken, so wake may call back
    // into this object without deadlocking.
    lock.unlock();
    cv_.notify_all();
    if (wake) wake();
}

bool StreamFlow::has_room() const {
    std::lock_guard lock(mu_);
    return !paused_;
}

void StreamFlow::wait_for_room() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !paused_; });
}

void StreamFlow::on_room(std::function<void()> wake) {
    std::lock_guard lock(mu_);
    wake_ = std::move(wake);
}

std::size_t StreamFlow::outstanding() const {
    std::lock_guard lock(mu_);
    return outstanding_;
}

}  // namespace k5
