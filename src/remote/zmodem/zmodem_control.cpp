/*
 * Keeps a transfer's state under one mutex: the output task calls begin(), ask() and end() around
 * a transfer, the page's answer() and cancel() set the outcome and then notify the signal, and the
 * output task polls answered() and cancelled().
 */
#include "remote/zmodem/zmodem_control.hpp"

namespace k5 {

bool ZmodemControl::answer(std::optional<std::filesystem::path> path) {
    {
        std::lock_guard lock(mu_);
        // An answer counts once per question: a second answer, or one that comes after a cancel,
        // is refused.
        if (!active_ || !asked_ || answer_ || cancelled_) return false;
        if (path) {
            answer_ = std::move(path);
        } else {
            cancelled_ = true;
        }
    }
    wake_->notify();
    return true;
}

bool ZmodemControl::cancel() {
    {
        std::lock_guard lock(mu_);
        if (!active_) return false;
        cancelled_ = true;
    }
    wake_->notify();
    return true;
}

bool ZmodemControl::active() const {
    std::lock_guard lock(mu_);
    return active_;
}

void ZmodemControl::begin() {
    std::lock_guard lock(mu_);
    active_ = true;
    asked_ = cancelled_ = false;
    answer_.reset();
}

void ZmodemControl::end() {
    std::lock_guard lock(mu_);
    active_ = asked_ = false;
}

void ZmodemControl::ask() {
    std::lock_guard lock(mu_);
    asked_ = true;
}

std::optional<std::filesystem::path> ZmodemControl::answered() const {
    std::lock_guard lock(mu_);
    return answer_;
}

bool ZmodemControl::cancelled() const {
    std::lock_guard lock(mu_);
    return cancelled_;
}

}  // namespace k5
