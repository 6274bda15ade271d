#include "remote/ssh/channel_links.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "core/log.hpp"

namespace k5 {

namespace {
// What one side may have sent that the other has not taken yet, before that side is held back.
constexpr std::size_t kMaxPending = 1u << 20;
constexpr std::size_t kReadChunk = 64u << 10;

// One non-blocking send or recv on the local socket (`io`), retried when interrupted: the bytes it moved,
// or 0 when the socket has to wait or the local side has ended (`ended` is then set).
template <class Io>
std::size_t moved(bool& ended, Io io) {
    for (;;) {
        ssize_t n = io();
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) ended = true;
        return 0;
    }
}

void take_front(std::vector<std::uint8_t>& bytes, std::size_t n) {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}
}  // namespace

struct ChannelLinks::Link {
    Link(UniqueFd fd, FirstBytes first) : local(std::move(fd)), gate(std::move(first)) {}

    ssh_channel channel = nullptr;
    ssh_channel_callbacks_struct callbacks{};
    UniqueFd local;
    FirstBytes gate;                      // empty once what the server sent may pass
    std::vector<std::uint8_t> to_local;   // from the server, not yet taken by the local socket
    std::vector<std::uint8_t> to_server;  // from the local socket, not yet in the channel
    short watched = 0;
    bool held = false;        // the server's data left in libssh for want of room
    bool server_eof = false;  // the local side is told once what came before is through
    bool local_told_eof = false;
    bool server_ended = false;
    bool local_ended = false;
};

ChannelLinks::ChannelLinks(ssh_session session, ssh_event event, std::string tag, std::size_t max_links)
    : session_(session), event_(event), tag_(std::move(tag)), max_links_(max_links) {}

ChannelLinks::~ChannelLinks() = default;

bool ChannelLinks::refuse_when_full() const {
    if (links_.size() < max_links_) return false;
    log_out("🔌 " + tag_ + " refused: " + std::to_string(max_links_) + " channels are open already");
    return true;
}

ssh_channel ChannelLinks::accept(UniqueFd local, FirstBytes gate) {
    ssh_channel channel = ssh_channel_new(session_);
    if (!channel) return nullptr;
    auto link = std::make_unique<Link>(std::move(local), std::move(gate));
    link->channel = channel;
    ssh_callbacks_init(&link->callbacks);
    link->callbacks.userdata = link.get();
    link->callbacks.channel_data_function = &ChannelLinks::on_data;
    link->callbacks.channel_eof_function = &ChannelLinks::on_eof;
    link->callbacks.channel_close_function = &ChannelLinks::on_close;
    ssh_add_channel_callbacks(channel, &link->callbacks);
    watch(*link, POLLIN);
    links_.push_back(std::move(link));
    return channel;
}

// Takes what there is room for; the rest stays in libssh, which then keeps the server's window shut.
int ChannelLinks::on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user) {
    auto* link = static_cast<Link*>(user);
    if (is_stderr || link->server_ended) return static_cast<int>(len);
    std::size_t room = kMaxPending - std::min(kMaxPending, link->to_local.size());
    std::size_t n = std::min<std::size_t>(len, room);
    auto* p = static_cast<std::uint8_t*>(data);
    link->to_local.insert(link->to_local.end(), p, p + n);
    if (n < len) link->held = true;
    return static_cast<int>(n);
}

void ChannelLinks::on_eof(ssh_session, ssh_channel, void* user) { static_cast<Link*>(user)->server_eof = true; }

void ChannelLinks::on_close(ssh_session, ssh_channel, void* user) { static_cast<Link*>(user)->server_ended = true; }

void ChannelLinks::watch(Link& link, short events) {
    if (events == link.watched) return;
    if (link.watched) ssh_event_remove_fd(event_, link.local.get());
    link.watched = 0;
    if (events && ssh_event_add_fd(event_, link.local.get(), events, &ChannelLinks::on_ready, nullptr) == SSH_OK)
        link.watched = events;
}

// Reads what libssh held back, now that there is room; a read that finds less than it asked for has it all.
void ChannelLinks::take_held(Link& link) {
    while (link.held && link.to_local.size() < kMaxPending) {
        std::uint8_t buf[kReadChunk];
        auto want = static_cast<std::uint32_t>(std::min(sizeof buf, kMaxPending - link.to_local.size()));
        int n = ssh_channel_read_nonblocking(link.channel, buf, want, 0);
        if (n > 0) link.to_local.insert(link.to_local.end(), buf, buf + n);
        if (n < static_cast<int>(want)) link.held = false;
    }
}

// False when the gate refuses what the server sent first.
bool ChannelLinks::to_local(Link& link) {
    if (link.gate) {
        Gate gate = link.gate(link.to_local);
        if (gate == Gate::Wait && (link.server_eof || link.to_local.size() >= kMaxPending)) gate = Gate::Refuse;
        if (gate == Gate::Refuse) {
            log_out("🔌 " + tag_ + " refused a channel: what it sent first was not accepted");
            return false;
        }
        if (gate == Gate::Wait) return true;
        link.gate = nullptr;
    }
    int fd = link.local.get();
    while (!link.to_local.empty() && !link.local_ended) {
        std::size_t n = moved(link.local_ended, [&] {
            return ::send(fd, link.to_local.data(), link.to_local.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        });
        if (n == 0) break;
        take_front(link.to_local, n);
    }
    if (link.server_eof && link.to_local.empty() && !link.held && !link.local_told_eof) {
        ::shutdown(fd, SHUT_WR);
        link.local_told_eof = true;
    }
    return true;
}

void ChannelLinks::to_server(Link& link) {
    while (!link.local_ended && link.to_server.size() < kMaxPending) {
        std::uint8_t buf[kReadChunk];
        std::size_t n =
            moved(link.local_ended, [&] { return ::recv(link.local.get(), buf, sizeof buf, MSG_DONTWAIT); });
        if (n == 0) break;
        link.to_server.insert(link.to_server.end(), buf, buf + n);
    }
    if (link.server_ended || link.to_server.empty()) return;
    // Only as much as the window takes: a longer write would have libssh wait for the server.
    std::uint32_t window = ssh_channel_window_size(link.channel);
    auto n = static_cast<std::uint32_t>(std::min<std::size_t>(link.to_server.size(), window));
    int rc = n > 0 ? ssh_channel_write(link.channel, link.to_server.data(), n) : 0;
    if (rc < 0) link.server_ended = true;
    if (rc > 0) take_front(link.to_server, static_cast<std::size_t>(rc));
}

bool ChannelLinks::relay(Link& link) {
    take_held(link);
    if (!to_local(link)) return false;
    to_server(link);
    if (link.server_ended) return false;
    if (link.local_ended && link.to_server.empty()) {
        ssh_channel_send_eof(link.channel);
        return false;
    }
    short events = 0;
    if (!link.local_ended && link.to_server.size() < kMaxPending) events |= POLLIN;
    if (!link.local_ended && !link.gate && !link.to_local.empty()) events |= POLLOUT;
    watch(link, events);
    return true;
}

void ChannelLinks::drop(Link& link) {
    watch(link, 0);
    ssh_remove_channel_callbacks(link.channel, &link.callbacks);
    ssh_channel_free(link.channel);  // sends the close unless the server closed it first
}

void ChannelLinks::pump() {
    // By index: a write may let libssh take in a packet that opens another link.
    for (std::size_t i = 0; i < links_.size();) {
        if (relay(*links_[i])) {
            ++i;
            continue;
        }
        drop(*links_[i]);
        links_.erase(links_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ChannelLinks::close() {
    for (auto& link : links_) drop(*link);
    links_.clear();
}

}  // namespace k5
