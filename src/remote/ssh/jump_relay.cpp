#include "remote/ssh/jump_relay.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/os_error.hpp"
#include "remote/ssh/ssh_failure.hpp"

namespace k5 {

namespace {
constexpr std::size_t kChunk = 32768;
constexpr std::size_t kBacklog = 1u << 20;  // bytes handed to the jump connection and not yet sent
constexpr int kStopCheckMs = 200;
}  // namespace

std::pair<std::shared_ptr<JumpRelay>, UniqueFd> JumpRelay::start(std::unique_ptr<SshChannel> channel) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        throw SshFailure("cannot set up the jump host relay: " + os_error_text(errno));
    UniqueFd theirs(fds[1]);
    auto relay = std::make_shared<JumpRelay>(std::move(channel), UniqueFd(fds[0]));
    return {std::move(relay), std::move(theirs)};
}

JumpRelay::JumpRelay(std::unique_ptr<SshChannel> channel, UniqueFd ours)
    : channel_(std::move(channel)),
      ours_(std::move(ours)),
      last_received_(std::chrono::steady_clock::now().time_since_epoch().count()) {
    to_socket_ = std::jthread([this] { to_socket(); });
    to_channel_ = std::jthread([this](std::stop_token stop) { to_channel(stop); });
}

JumpRelay::~JumpRelay() {
    to_channel_.request_stop();
    ::shutdown(ours_.get(), SHUT_RDWR);
    // The jump connection was made for this relay alone; ending it ends the channel's message stream.
    channel_->connection()->disconnect();
    if (to_socket_.joinable()) to_socket_.join();
    if (to_channel_.joinable()) to_channel_.join();
}

std::chrono::milliseconds JumpRelay::quiet_for() const {
    auto last = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_received_.load()));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last);
}

void JumpRelay::to_socket() {
    while (auto m = channel_->next()) {
        if (m->kind == SshChannelMessage::Kind::Eof || m->kind == SshChannelMessage::Kind::Close) break;
        if (m->kind != SshChannelMessage::Kind::Data) continue;
        last_received_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::uint8_t* p = m->bytes.data();
        std::size_t left = m->bytes.size();
        while (left > 0) {
            ssize_t n = ::send(ours_.get(), p, left, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the carried connection has ended
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    ::shutdown(ours_.get(), SHUT_WR);  // the carried connection sees the end of its stream
}

void JumpRelay::to_channel(std::stop_token stop) {
    std::vector<std::uint8_t> buf(kChunk);
    while (!stop.stop_requested()) {
        pollfd pfd{ours_.get(), POLLIN, 0};
        int ready = ::poll(&pfd, 1, kStopCheckMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;
        ssize_t n = ::recv(ours_.get(), buf.data(), buf.size(), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        if (!channel_->write_paced({buf.begin(), buf.begin() + n}, kBacklog)) return;
    }
    channel_->send_eof();
    // The carried connection has closed its socket: the jump host's login is not needed any more, even
    // while something (a cached SFTP client) still holds the carried connection and so this relay.
    if (!stop.stop_requested()) channel_->connection()->disconnect();
}

}  // namespace k5
