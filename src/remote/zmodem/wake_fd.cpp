/*
 * Turns Signal notifications into eventfd writes so that wait() can poll them together with a
 * caller's descriptor; the hook is installed on construction and cleared on destruction.
 */
#include "remote/zmodem/wake_fd.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace k5 {

WakeFd::WakeFd(std::shared_ptr<Signal> signal)
    : signal_(std::move(signal)), fd_(std::make_shared<UniqueFd>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))) {
    signal_->set_hook([fd = fd_] {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd->get(), &one, sizeof one);
    });
}

WakeFd::~WakeFd() { signal_->set_hook({}); }

bool WakeFd::wait(int timeout_ms, int fd, short events) {
    pollfd fds[2] = {{fd_->get(), POLLIN, 0}, {fd, events, 0}};
    int n = 0;
    do {
        n = ::poll(fds, fd >= 0 ? 2 : 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    // Reading resets the eventfd counter, so several notifications that pile up before one wait
    // wake it only once.
    if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto r = ::read(fd_->get(), &count, sizeof count);
    }
    return n != 0;
}

}  // namespace k5
