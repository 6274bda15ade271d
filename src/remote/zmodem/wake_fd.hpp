#pragma once
#include <memory>

#include "core/unique_fd.hpp"
#include "remote/ssh/mailbox.hpp"

namespace k5 {

// Turns a Signal's notifications into a readable eventfd, so one poll() waits for them and for a file
// descriptor together. The signal's hook is taken while this lives.
class WakeFd {
public:
    explicit WakeFd(std::shared_ptr<Signal> signal);
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    // Waits until a notification (one since the last wait counts), `fd` has `events` (when fd >= 0), or
    // `timeout_ms` (-1: no limit) has passed; false on the time-out.
    bool wait(int timeout_ms, int fd = -1, short events = 0);

private:
    std::shared_ptr<Signal> signal_;
    std::shared_ptr<UniqueFd> fd_;  // shared with the hook, which a notifier may be running as we go
};

}  // namespace k5
