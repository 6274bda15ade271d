/*
 * Runs a thread that polls the child's standard output and standard error until both have ended.
 * Output chunks are written to the SSH channel with pacing, and error bytes go to the line
 * splitter under the same mutex that last_words() takes. After the loop the thread sets finished_
 * and notifies the channel's signal, so a waiter on that signal can check finished().
 */
#include "remote/zmodem/child_io.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace k5 {

namespace {

// What the child's output may run ahead of the connection.
constexpr std::size_t kBacklog = 1024 * 1024;
// At most this much is read from a stream in each poll round.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

ChildIo::ChildIo(LrzszChild& child, SshChannel& channel, std::function<void(std::string_view)> each_line)
    : each_line_(std::move(each_line)),
      thread_([this, &child, &channel](std::stop_token stop) { run(stop, child, channel); }) {}

std::string ChildIo::last_words() const {
    std::lock_guard lock(mu_);
    return lines_.last_words();
}

void ChildIo::run(const std::stop_token& stop, LrzszChild& child, SshChannel& channel) {
    pollfd fds[2] = {{child.output(), POLLIN, 0}, {child.errors(), POLLIN, 0}};
    std::vector<std::uint8_t> buffer(kChunk);
    int open = 2;
    while (open > 0) {
        // A timeout of -1 waits without limit; a poll error other than EINTR ends the loop just as
        // if both streams had closed.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (auto& p : fds) {
            if (p.fd < 0 || p.revents == 0) continue;
            ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error closes that stream for the rest of the loop.
            if (n <= 0) {
                p.fd = -1;  // poll skips it from now on
                --open;
                continue;
            }
            if (&p == &fds[0]) {
                // After mute() the output is still read, so the child does not block on a full
                // pipe, but it is dropped.
                if (stop.stop_requested()) continue;
                // A channel that ended takes nothing more; the child is stopped by the output task.
                channel.write_paced({buffer.begin(), buffer.begin() + n}, kBacklog);
            } else {
                std::lock_guard lock(mu_);
                lines_.feed({reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n)}, each_line_);
            }
        }
    }
    finished_.store(true);
    channel.signal()->notify();
}

}  // namespace k5
