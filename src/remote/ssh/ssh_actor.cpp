#include "remote/ssh/ssh_actor.hpp"

#include <libssh/server.h>  // ssh_send_keepalive, which clients use too
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/os_error.hpp"

namespace k5 {

namespace {
// A channel's queue stops taking data at the high mark, and asks for more below the low one.
constexpr std::size_t kInboxHigh = 1u << 20;
constexpr std::size_t kInboxLow = 256u << 10;
// What a queued message costs beside its bytes: a peer that sends one byte a message (a hostile scp's
// acknowledgements) fills the queue by count as well as by size.
constexpr std::size_t kMessageCost = 256;
// Data that arrives while earlier data of its kind still waits joins it, up to this size.
constexpr std::size_t kJoinedBytes = 32u << 10;
// Buffers kept for reuse: enough for the packets between the owner and the other side of a bulk copy.
constexpr std::size_t kSpareBuffers = 8;
// What resume() reads at a time.
constexpr std::size_t kResumeRead = 32u << 10;

std::size_t cost(const SshChannelMessage& m) { return m.bytes.size() + kMessageCost; }

bool is_data(const SshChannelMessage& m) {
    return m.kind == SshChannelMessage::Kind::Data || m.kind == SshChannelMessage::Kind::ExtendedData;
}
constexpr auto kInactivityLimit = std::chrono::hours(24);
constexpr std::size_t kWriteChunk = 128u << 10;
// The most one write hands libssh, so each channel packet it makes stays under 32 KiB in all: libssh zeroes
// its whole packet buffer after every packet, and a packet of a full 32 KiB of data doubles that buffer
// to 64 KiB for good.
constexpr std::size_t kPacketData = 32'000;
// The receive window of a channel that carries bulk data. libssh's own (at most 1,280,000 bytes) caps a
// channel at that much per round trip, too little over a long link; once a channel has taken half this
// much, its window is topped up to it again.
constexpr std::uint32_t kReceiveWindow = 8u << 20;
// Why the connection ended, in words a user can act on where libssh's own are cryptic.
std::string ended_text(const std::string& libssh_error) {
    // libssh takes no channel message (types 90 to 100) between the server's key exchange offer and its new
    // keys; a server that keeps sending channel data there breaks the protocol, and libssh drops the
    // connection.
    if (libssh_error.find("Packet filter: rejected packet (type 9") != std::string::npos ||
        libssh_error.find("Packet filter: rejected packet (type 100)") != std::string::npos)
        return "the connection has ended: the server sent channel data in the middle of a key re-exchange, which "
               "the SSH protocol forbids (" +
               libssh_error + ")";
    return "the connection has ended: " + libssh_error;
}

}  // namespace

void ChannelInbox::add(SshChannelMessage& m) {
    if (is_data(m) && !items.empty() && items.back().kind == m.kind &&
        items.back().bytes.size() + m.bytes.size() <= kJoinedBytes) {
        items.back().bytes.insert(items.back().bytes.end(), m.bytes.begin(), m.bytes.end());
        bytes += m.bytes.size();
        return;
    }
    bytes += cost(m);
    items.push_back(std::move(m));
}

void ChannelInbox::push(SshChannelMessage m) {
    {
        std::lock_guard lock(mu);
        if (ended) return;
        add(m);
    }
    signal->notify();
}

void ChannelInbox::discard() {
    {
        std::lock_guard lock(mu);
        ended = true;
        items.clear();
        bytes = 0;
    }
    unsent_cv.notify_all();
}

bool ChannelInbox::offer(SshChannelMessage& m) {
    {
        std::lock_guard lock(mu);
        if (ended) return true;
        if (bytes >= kInboxHigh) {
            throttled = true;
            return false;
        }
        add(m);
    }
    signal->notify();
    return true;
}

bool ChannelInbox::full() {
    std::lock_guard lock(mu);
    if (bytes < kInboxHigh) return false;
    throttled = true;
    return true;
}

void ChannelInbox::end() {
    {
        std::lock_guard lock(mu);
        ended = true;
    }
    signal->notify();
    unsent_cv.notify_all();
}

bool ChannelInbox::reserve_unsent(std::size_t limit, std::size_t more) {
    std::unique_lock lock(mu);
    while (!ended && unsent > limit) {
        unsent_awaited = std::max(unsent_awaited.value_or(0), limit);
        unsent_cv.wait(lock);
    }
    if (ended) return false;
    unsent += more;
    return true;
}

ChannelInbox::Reserve ChannelInbox::try_reserve_unsent(std::size_t limit, std::size_t more) {
    std::lock_guard lock(mu);
    if (ended) return Reserve::Ended;
    if (unsent > limit) {
        room_wanted = true;
        return Reserve::Full;
    }
    unsent += more;
    return Reserve::Done;
}

void ChannelInbox::sent(std::size_t n) {
    bool wake_reader = false, wake_writer = false;
    {
        std::lock_guard lock(mu);
        unsent -= std::min(n, unsent);
        wake_reader = std::exchange(room_wanted, false);
        wake_writer = unsent_awaited && unsent <= *unsent_awaited;
        if (wake_writer) unsent_awaited.reset();
    }
    if (wake_writer) unsent_cv.notify_all();
    if (wake_reader) signal->notify();
}

void ChannelInbox::give_back(std::vector<std::uint8_t>&& b) {
    std::lock_guard lock(mu);
    if (!ended && spare.size() < kSpareBuffers) spare.push_back(std::move(b));
}

// Only a buffer that `need` fills at least half of: a small packet must not take (and keep) a large one.
std::vector<std::uint8_t> ChannelInbox::take_spare(std::size_t need) {
    std::lock_guard lock(mu);
    for (auto it = spare.begin(); it != spare.end(); ++it) {
        if (it->capacity() < need || it->capacity() / 2 > need) continue;
        std::vector<std::uint8_t> b = std::move(*it);
        spare.erase(it);
        return b;
    }
    return {};
}

void ChannelInbox::drop_spares() {
    std::lock_guard lock(mu);
    spare.clear();
}

std::optional<SshChannelMessage> ChannelInbox::pop(bool& resume) {
    std::lock_guard lock(mu);
    resume = false;
    if (items.empty()) return std::nullopt;
    SshChannelMessage m = std::move(items.front());
    items.pop_front();
    bytes -= std::min(bytes, cost(m));
    if (throttled && bytes <= kInboxLow) {
        throttled = false;
        resume = true;
    }
    return m;
}

SshActor::SshActor(ssh_session session, int fd, SshTimeouts timeouts, KeepAlive keep_alive)
    : session_(session),
      fd_(fd),
      timeouts_(timeouts),
      keep_alive_(std::move(keep_alive)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    event_ = ssh_event_new();
    if (wake_fd_.get() < 0 || !event_) throw SshFailure("cannot set up the connection: " + os_error_text(errno));
    ssh_event_add_fd(event_, wake_fd_.get(), POLLIN, &SshActor::on_wake, this);
    ssh_set_counters(session_, &socket_counter_, nullptr);
    thread_ = std::jthread([this] { run(); });
}

SshActor::~SshActor() {
    stop_.store(true);
    wake();
    if (thread_.joinable()) thread_.join();
    ssh_event_remove_fd(event_, wake_fd_.get());
    ssh_event_free(event_);
    ssh_free(session_);
}

// Work queued behind other work needs no wake-up of its own: the one that work sent is still to be
// seen, and the owner takes everything queued at once. A bulk transfer posting a request after another
// then costs the owner no extra turn of its loop.
bool SshActor::post(std::function<void(SshActor&)> action) {
    bool first = false;
    {
        std::lock_guard lock(mu_);
        if (ended_) return false;
        first = actions_.empty() && incoming_.empty();
        actions_.push_back(std::move(action));
    }
    if (first) wake();
    return true;
}

bool SshActor::ended() const {
    std::lock_guard lock(mu_);
    return ended_;
}

std::string SshActor::end_reason() const {
    std::lock_guard lock(mu_);
    return ended_ ? end_reason_ : std::string();
}

void SshActor::add_session_to_event() {
    if (!session_in_event_ && ssh_event_add_session(event_, session_) == SSH_OK) session_in_event_ = true;
}

SshActor::Channel* SshActor::find(std::uint32_t id) {
    auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : it->second.get();
}

SshActor::Channel& SshActor::add_channel() {
    auto c = std::make_unique<Channel>();
    c->actor = this;
    c->id = next_channel_id_++;
    c->ch = ssh_channel_new(session_);
    if (!c->ch) throw SshFailure(ssh_get_error(session_));
    ssh_callbacks_init(&c->callbacks);
    c->callbacks.userdata = c.get();
    c->callbacks.channel_data_function = &SshActor::on_data;
    c->callbacks.channel_eof_function = &SshActor::on_eof;
    c->callbacks.channel_close_function = &SshActor::on_close;
    c->callbacks.channel_exit_status_function = &SshActor::on_exit_status;
    c->callbacks.channel_exit_signal_function = &SshActor::on_exit_signal;
    ssh_add_channel_callbacks(c->ch, &c->callbacks);
    Channel& ref = *c;
    channels_[ref.id] = std::move(c);
    return ref;
}

namespace {

// Dropbear (up to 2024.85) closes a channel opened while the exit of an earlier channel's command is still
// being handled, and ends the whole connection if a command then starts on it. Its close of a channel comes
// once that exit is handled, so a new channel waits for the closes still due.
bool closes_race_opens(ssh_session session) {
    const char* banner = ssh_get_serverbanner(session);
    return banner && std::string_view(banner).find("dropbear") != std::string_view::npos;
}

void free_now(SshActor::Channel& c) {
    ssh_remove_channel_callbacks(c.ch, &c.callbacks);
    ssh_channel_free(c.ch);  // sends the close if the channel is still open
}

}  // namespace

void SshActor::free_channel(std::uint32_t id) {
    auto it = channels_.find(id);
    if (it == channels_.end()) return;
    Channel& c = *it->second;
    c.inbox->end();
    if (c.open && !c.closed_by_server && closes_race_opens(session_) && ssh_channel_close(c.ch) == SSH_OK) {
        closing_until_ = Clock::now() + kCloseWait;
        closing_[id] = std::move(it->second);
    } else {
        free_now(c);
    }
    channels_.erase(it);
}

void SshActor::sweep_closing() {
    if (closing_.empty()) return;
    bool waited_enough = Clock::now() >= closing_until_;
    std::erase_if(closing_, [&](auto& entry) {
        if (!entry.second->closed_by_server && !waited_enough) return false;
        free_now(*entry.second);
        return true;
    });
}

bool SshActor::closes_pending() {
    sweep_closing();
    if (!closing_.empty()) return true;
    if (!closes_race_opens(session_)) return false;
    return std::any_of(channels_.begin(), channels_.end(), [](const auto& entry) {
        const auto& out = entry.second->out;
        return std::any_of(out.begin(), out.end(), [](const OutItem& i) { return i.kind == OutItem::Kind::Close; });
    });
}

void SshActor::queue_out(std::uint32_t id, OutItem item) {
    touch();
    if (Channel* c = find(id)) c->out.push_back(std::move(item));
}

// Stdout is drained before stderr: their relative order is kept only for data that was never held back.
void SshActor::resume(std::uint32_t id) {
    Channel* c = find(id);
    if (!c || !c->held) return;
    c->held = false;
    if (!resume_buf_) resume_buf_ = std::make_unique_for_overwrite<std::uint8_t[]>(kResumeRead);
    std::uint8_t* buf = resume_buf_.get();
    for (int is_stderr : {0, 1}) {
        for (;;) {
            if (c->inbox->full()) {
                c->held = true;
                return;
            }
            int n = ssh_channel_read_nonblocking(c->ch, buf, static_cast<std::uint32_t>(kResumeRead), is_stderr);
            if (n <= 0) break;
            auto kind = is_stderr ? SshChannelMessage::Kind::ExtendedData : SshChannelMessage::Kind::Data;
            take_data(*c, kind, buf, static_cast<std::size_t>(n));
        }
    }
    flush_deferred(*c);
}

void SshActor::request_stop(std::string reason) {
    stop_.store(true);
    if (end_reason_.empty()) end_reason_ = std::move(reason);
}

void SshActor::take_server_channels() {
    if (session_callbacks_set_) return;
    ssh_callbacks_init(&session_callbacks_);
    session_callbacks_.userdata = this;
    session_callbacks_.channel_open_request_auth_agent_function = &SshActor::on_agent_channel;
    session_callbacks_.channel_open_request_x11_function = &SshActor::on_x11_channel;
    ssh_set_callbacks(session_, &session_callbacks_);
    session_callbacks_set_ = true;
}

// A null answer makes libssh refuse the channel.
ssh_channel SshActor::on_agent_channel(ssh_session, void* user) {
    auto* a = static_cast<SshActor*>(user);
    return a->agent_forwarding_ ? a->agent_forwarding_->open() : nullptr;
}

ssh_channel SshActor::on_x11_channel(ssh_session, const char*, int, void* user) {
    auto* a = static_cast<SshActor*>(user);
    return a->x11_forwarding_ ? a->x11_forwarding_->open() : nullptr;
}

void SshActor::forward_agent(const std::string& agent_socket) {
    take_server_channels();
    if (!agent_forwarding_) agent_forwarding_ = std::make_unique<AgentForwarding>(session_, event_, agent_socket);
}

void SshActor::forward_x11(X11Access access) {
    take_server_channels();
    if (!x11_forwarding_) x11_forwarding_ = std::make_unique<X11Forwarding>(session_, event_, std::move(access));
}

void SshActor::wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_fd_.get(), &one, sizeof one);
}

int SshActor::on_wake(socket_t fd, int, void*) {
    std::uint64_t v;
    while (::read(fd, &v, sizeof v) > 0) {
    }
    return 0;
}

void SshActor::deliver(Channel& c, SshChannelMessage m) {
    touch();
    if (c.held || !c.deferred.empty()) {
        c.deferred.push_back(std::move(m));
        return;
    }
    bool closes = m.kind == SshChannelMessage::Kind::Close;
    c.inbox->push(std::move(m));
    if (closes) c.inbox->end();
}

void SshActor::flush_deferred(Channel& c) {
    while (!c.deferred.empty() && !c.held) {
        SshChannelMessage m = std::move(c.deferred.front());
        c.deferred.pop_front();
        bool closes = m.kind == SshChannelMessage::Kind::Close;
        c.inbox->push(std::move(m));
        if (closes) c.inbox->end();
    }
}

int SshActor::on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user) {
    auto* c = static_cast<Channel*>(user);
    c->actor->touch();
    if (c->held || !c->deferred.empty()) return 0;
    auto* p = static_cast<std::uint8_t*>(data);
    auto kind = is_stderr ? SshChannelMessage::Kind::ExtendedData : SshChannelMessage::Kind::Data;
    if (c->frames && kind == SshChannelMessage::Kind::Data) {
        if (c->inbox->full()) {
            c->held = true;
            return 0;
        }
        take_data(*c, kind, p, len);
    } else {
        SshChannelMessage m{kind, {p, p + len}, 0};
        if (!c->inbox->offer(m)) {
            c->held = true;
            return 0;
        }
    }
    c->taken_since_widened += len;
    return static_cast<int>(len);
}

void SshActor::take_data(Channel& c, SshChannelMessage::Kind kind, const std::uint8_t* p, std::size_t n) {
    if (!c.frames || kind != SshChannelMessage::Kind::Data) {
        c.inbox->push({kind, {p, p + n}, 0});
        return;
    }
    c.frames->take(p, n, [&](std::vector<std::uint8_t>&& frame) { c.inbox->push({kind, std::move(frame), 0}); });
}

void SshActor::on_eof(ssh_session, ssh_channel, void* user) {
    auto* c = static_cast<Channel*>(user);
    c->actor->deliver(*c, {SshChannelMessage::Kind::Eof, {}, 0});
}

void SshActor::on_close(ssh_session, ssh_channel, void* user) {
    auto* c = static_cast<Channel*>(user);
    c->closed_by_server = true;
    c->actor->deliver(*c, {SshChannelMessage::Kind::Close, {}, 0});
}

void SshActor::on_exit_status(ssh_session, ssh_channel, int status, void* user) {
    auto* c = static_cast<Channel*>(user);
    c->actor->deliver(*c, {SshChannelMessage::Kind::ExitStatus, {}, status});
}

void SshActor::on_exit_signal(ssh_session, ssh_channel, const char* signal, int, const char*, const char*, void* user) {
    auto* c = static_cast<Channel*>(user);
    std::string_view name = signal ? signal : "";
    c->actor->deliver(*c, {SshChannelMessage::Kind::ExitSignal, {name.begin(), name.end()}, 0});
}

void SshActor::run() {
    touch();
    for (;;) {
        const std::uint64_t read_before = socket_counter_.in_bytes;
        take_incoming();
        sweep_closing();
        step_ops();
        flush_writes();
        widen_windows();
        if (agent_forwarding_) agent_forwarding_->pump();
        if (x11_forwarding_) x11_forwarding_->pump();
        if (stop_.load()) break;
        int status = ssh_get_status(session_);
        if (connect_started_ && (status & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
            request_stop(ended_text(ssh_get_error(session_)));
            break;
        }
        if (Clock::now() - last_activity_ >= kInactivityLimit) {
            request_stop("the connection was idle for a day");
            break;
        }
        if (!keep_alive()) break;
        // libssh polls the whole event inside many of its calls (a pending open polls each time it is
        // stepped): what such a poll read may answer an op stepped before it, and the wake-up it drained
        // may belong to work posted meanwhile. Either must be seen now, not after the next event.
        bool again = socket_counter_.in_bytes != read_before || work_queued();
        ssh_event_dopoll(event_, again ? 0 : next_timeout_ms());
    }
    finish();
}

void SshActor::take_incoming() {
    std::deque<std::function<void(SshActor&)>> actions;
    {
        std::lock_guard lock(mu_);
        actions.swap(actions_);
        for (auto& op : incoming_) pending_.push_back(std::move(op));
        incoming_.clear();
    }
    for (auto& a : actions) a(*this);
}

void SshActor::step_ops() {
    auto now = Clock::now();
    for (std::size_t i = 0; i < pending_.size();) {
        Op& op = *pending_[i];
        bool done = op.step(*this);
        if (!done && now >= op.deadline) {
            op.fail(*this, op.timeout_text);
            done = true;
        }
        if (done)
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Sends what the channels have queued, as far as their windows allow. A little goes in at a time, once
// libssh's socket buffer has gone out, so that buffer stays small while our queues hold the rest. Passes
// go on while the socket takes everything at once: the poll wakes us for writing only while libssh still
// holds unsent data, so stopping earlier would leave the queues waiting for some other event.
void SshActor::flush_writes() {
    std::vector<std::uint32_t> to_free;
    for (;;) {
        std::size_t budget = (ssh_get_status(session_) & SSH_WRITE_PENDING) ? 0 : kWriteChunk;
        if (budget == 0 || !to_free.empty()) break;
        const std::size_t full = budget;
        for (auto& [id, c] : channels_) {
            while (!c->out.empty()) {
                OutItem& item = c->out.front();
                if (item.kind == OutItem::Kind::Close) {
                    to_free.push_back(id);
                    break;
                }
                if (c->closed_by_server) {  // nothing queued can go any more
                    if (item.paced) c->inbox->sent(item.bytes.size() - item.offset);
                    c->out.pop_front();
                    continue;
                }
                if (!c->open) break;
                if (item.kind == OutItem::Kind::Eof) {
                    ssh_channel_send_eof(c->ch);
                    c->out.pop_front();
                    continue;
                }
                std::size_t left = item.bytes.size() - item.offset;
                if (left == 0) {
                    if (item.give_back) c->inbox->give_back(std::move(item.bytes));
                    c->out.pop_front();
                    continue;
                }
                std::uint32_t window = ssh_channel_window_size(c->ch);
                if (window == 0 || budget == 0) break;  // the rest goes when the window opens or the socket drains
                auto n = static_cast<std::uint32_t>(std::min<std::size_t>({left, window, budget, kPacketData}));
                int rc = ssh_channel_write(c->ch, item.bytes.data() + item.offset, n);
                if (rc < 0) {
                    c->closed_by_server = true;
                    continue;
                }
                if (rc == 0) break;
                item.offset += static_cast<std::size_t>(rc);
                budget -= static_cast<std::size_t>(rc);
                if (item.paced) c->inbox->sent(static_cast<std::size_t>(rc));
            }
        }
        if (budget == full) break;  // nothing could go
    }
    for (auto id : to_free) free_channel(id);
}

// libssh has no call to set a channel's window; a read asking for more than the window holds grows it to
// that size (and takes nothing here: data goes to the callbacks, unless a full queue left it in libssh).
void SshActor::widen_windows() {
    for (auto& [id, c] : channels_) {
        if (!c->open || c->held || c->closed_by_server || !c->deferred.empty()) continue;
        if (c->taken_since_widened < kReceiveWindow / 2) continue;
        if (!ssh_channel_is_open(c->ch)) continue;
        // Its pages are touched only where held-back data is read into it.
        if (!widen_buf_) widen_buf_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReceiveWindow);
        int n = ssh_channel_read_timeout(c->ch, widen_buf_.get(), kReceiveWindow, 0, 0);
        c->taken_since_widened = 0;
        if (n > 0) take_data(*c, SshChannelMessage::Kind::Data, widen_buf_.get(), static_cast<std::size_t>(n));
    }
}

// Keep-alives go only once logged in, and only while the server is silent: anything it sends
// (the answer to a keep-alive included) shows it is there.
bool SshActor::keep_alive() {
    if (keep_alive_.interval.count() == 0 || !authenticated_) return true;
    auto quiet = keep_alive_.quiet_for();
    if (quiet >= 3 * keep_alive_.interval) {
        request_stop("the server did not answer for " + std::to_string(3 * keep_alive_.interval.count()) +
                     " s; the connection is taken for lost");
        return false;
    }
    auto now = Clock::now();
    if (quiet >= keep_alive_.interval && now - last_keep_alive_ >= keep_alive_.interval) {
        // libssh sends a keep-alive only once the answer to the last one has been taken in, and that
        // taking is all a call does when it finds the answer: the second call sends in that case.
        ssh_send_keepalive(session_);
        ssh_send_keepalive(session_);
        last_keep_alive_ = now;
    }
    return true;
}

int SshActor::next_timeout_ms() const {
    auto now = Clock::now();
    auto until = last_activity_ + kInactivityLimit;
    // Silence is measured by looking again: often enough to act within a fraction of an interval.
    if (keep_alive_.interval.count() > 0)
        until = std::min(until, now + std::chrono::duration_cast<Clock::duration>(keep_alive_.interval) / 4);
    for (const auto& op : pending_) until = std::min(until, op->deadline);
    if (!closing_.empty()) until = std::min(until, closing_until_);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

bool SshActor::work_queued() const {
    std::lock_guard lock(mu_);
    return !actions_.empty() || !incoming_.empty();
}

void SshActor::finish() {
    std::deque<std::unique_ptr<Op>> left;
    {
        std::lock_guard lock(mu_);
        ended_ = true;
        if (end_reason_.empty()) end_reason_ = "the connection has ended";
        for (auto& op : incoming_) left.push_back(std::move(op));
        incoming_.clear();
        actions_.clear();
    }
    for (auto& op : pending_) left.push_back(std::move(op));
    pending_.clear();
    for (auto& op : left) op->fail(*this, end_reason_);

    for (auto* channels : {&channels_, &closing_}) {
        for (auto& [id, c] : *channels) {
            c->inbox->end();
            ssh_remove_channel_callbacks(c->ch, &c->callbacks);
        }
    }
    if (agent_forwarding_) agent_forwarding_->close();
    if (x11_forwarding_) x11_forwarding_->close();
    int live_fd = connect_started_ ? ssh_get_fd(session_) : fd_;
    if (connect_started_ && !(ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
        // libssh writes only after the poll has seen the socket writable, and ssh_disconnect drops whatever
        // is still buffered: send what is queued, then let the poll mark the socket writable once more so
        // the disconnect message itself goes out.
        auto until = Clock::now() + std::chrono::seconds(1);
        while ((ssh_get_status(session_) & SSH_WRITE_PENDING) && Clock::now() < until) ssh_event_dopoll(event_, 50);
        ssh_event_dopoll(event_, 0);
    }
    if (session_in_event_) ssh_event_remove_session(event_, session_);
    if (connect_started_) ssh_disconnect(session_);  // also frees every channel
    channels_.clear();
    closing_.clear();
    // The socket came from us, so libssh leaves it open unless it already closed it on a failure.
    if (live_fd >= 0) ::close(live_fd);
}

}  // namespace k5
