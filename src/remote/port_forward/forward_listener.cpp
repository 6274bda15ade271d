#include "remote/port_forward/forward_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "core/log.hpp"
#include "core/os_error.hpp"
#include "remote/ssh/tcp_connect.hpp"

namespace k5 {

namespace {

constexpr int kRetryPauseMs = 100;

// Errors of the listening socket itself; anything else concerns one client or a passing shortage.
bool fatal_accept_error(int err) {
    return err == EBADF || err == EINVAL || err == ENOTSOCK || err == EOPNOTSUPP || err == EFAULT;
}

}  // namespace

UniqueFd listen_on_loopback(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) throw StartFailure(os_error_text(errno));
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // as other listeners do: TIME_WAIT only
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw StartFailure(os_error_text(errno));
    if (::listen(fd.get(), SOMAXCONN) != 0) throw StartFailure(os_error_text(errno));
    return fd;
}

ForwardListener::ForwardListener(std::string tag, UniqueFd listening, OnClient on_client)
    : tag_(std::move(tag)),
      listening_(std::move(listening)),
      stop_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      on_client_(std::move(on_client)) {
    if (stop_fd_.get() < 0) throw StartFailure(os_error_text(errno));
    thread_ = std::thread([this] { run(); });
}

ForwardListener::~ForwardListener() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_fd_.get(), &one, sizeof one);
    thread_.join();
}

std::optional<std::string> ForwardListener::failure() const {
    std::lock_guard lock(mu_);
    return failure_;
}

bool ForwardListener::pause(int ms) {
    pollfd p{stop_fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

void ForwardListener::run() {
    for (;;) {
        pollfd fds[2] = {{listening_.get(), POLLIN, 0}, {stop_fd_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            if (!pause(kRetryPauseMs)) break;
            continue;
        }
        if (fds[1].revents) break;
        TcpEndpoint peer;
        peer.len = sizeof peer.addr;
        int client = ::accept4(listening_.get(), reinterpret_cast<sockaddr*>(&peer.addr), &peer.len, SOCK_CLOEXEC);
        if (client < 0) {
            int err = errno;
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) continue;
            log_out("❌ " + tag_ + " Accept error: " + os_error_text(err));
            if (fatal_accept_error(err)) {
                std::lock_guard lock(mu_);
                failure_ = "Accept error: " + os_error_text(err);
                break;
            }
            if (!pause(kRetryPauseMs)) break;
            continue;
        }
        std::string from = peer.text();
        log_out("🔗 " + tag_ + " New connection from " + from);
        try {
            on_client_(UniqueFd(client), from);
        } catch (const std::exception& e) {  // no thread for its relay: this client is closed, the next may fare better
            log_out("❌ " + tag_ + " Cannot serve " + from + ": " + e.what());
        }
    }
    listening_.reset();  // the port is free as soon as the listener ends
}

}  // namespace k5
