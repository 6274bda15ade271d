#include "remote/ssh/connection.hpp"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/os_error.hpp"
#include "remote/ssh/libssh_init.hpp"

namespace k5 {

using Clock = std::chrono::steady_clock;

namespace {
// A channel's queue of received data stops taking more at this size; the rest waits in libssh and the
// server's window closes, until the reader has taken the queue down to the low mark.
constexpr std::size_t kInboxHigh = 4u << 20;
constexpr std::size_t kInboxLow = 1u << 20;
constexpr auto kInactivityLimit = std::chrono::hours(24);
constexpr std::size_t kWriteChunk = 128u << 10;

int clamp_int(std::uint32_t v) { return v > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

std::string seconds_text(std::chrono::milliseconds d) {
    auto ms = d.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}
}  // namespace

// The queue of one channel's received messages, shared by the owner thread (producer) and the channel's
// reader. `throttled` is set, under the lock, when the owner had to leave data in libssh because the queue
// was full; the reader that takes the queue below the low mark clears it and asks for the rest.
struct ChannelInbox {
    std::mutex mu;
    std::deque<SshChannelMessage> items;
    std::size_t bytes = 0;
    bool ended = false;
    bool throttled = false;
    std::shared_ptr<Signal> signal = std::make_shared<Signal>();

    void push(SshChannelMessage m) {
        {
            std::lock_guard lock(mu);
            if (ended) return;
            bytes += m.bytes.size();
            items.push_back(std::move(m));
        }
        signal->notify();
    }
    // Takes data unless the queue is full; a refusal marks the queue throttled.
    bool offer(SshChannelMessage& m) {
        {
            std::lock_guard lock(mu);
            if (ended) return true;
            if (bytes >= kInboxHigh) {
                throttled = true;
                return false;
            }
            bytes += m.bytes.size();
            items.push_back(std::move(m));
        }
        signal->notify();
        return true;
    }
    bool full() {
        std::lock_guard lock(mu);
        if (bytes < kInboxHigh) return false;
        throttled = true;
        return true;
    }
    void end() {
        {
            std::lock_guard lock(mu);
            ended = true;
        }
        signal->notify();
    }
    // The next message, and whether the owner must now be asked to resume delivery.
    std::optional<SshChannelMessage> pop(bool& resume) {
        std::lock_guard lock(mu);
        resume = false;
        if (items.empty()) return std::nullopt;
        SshChannelMessage m = std::move(items.front());
        items.pop_front();
        bytes -= m.bytes.size();
        if (throttled && bytes <= kInboxLow) {
            throttled = false;
            resume = true;
        }
        return m;
    }
};

namespace {

struct OutItem {
    enum class Kind { Data, Eof, Close } kind;
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;
};

}  // namespace

// The owner of one libssh session. Everything below runs on its thread except post(), call() and stop().
class SshActor {
public:
    struct Channel {
        SshActor* actor = nullptr;
        std::uint32_t id = 0;
        ssh_channel ch = nullptr;
        ssh_channel_callbacks_struct callbacks{};
        std::shared_ptr<ChannelInbox> inbox = std::make_shared<ChannelInbox>();
        std::deque<OutItem> out;
        bool open = false;
        bool closed_by_server = false;
        bool request_busy = false;
        // libssh holds received data we could not queue yet; messages after it wait here to keep their order.
        bool held = false;
        std::deque<SshChannelMessage> deferred;
    };

    class Op {
    public:
        virtual ~Op() = default;
        // True once the op has answered.
        virtual bool step(SshActor& a) = 0;
        virtual void fail(SshActor& a, const std::string& detail) = 0;
        Clock::time_point deadline = Clock::time_point::max();
        std::string timeout_text;
    };

    template <class R>
    class CallOp : public Op {
    public:
        using Step = std::function<std::optional<R>(SshActor&)>;  // nullopt: not finished; throws SshFailure
        using Cleanup = std::function<void(SshActor&)>;
        CallOp(Step step, Cleanup cleanup) : step_(std::move(step)), cleanup_(std::move(cleanup)) {}
        std::future<R> answer() { return promise_.get_future(); }
        bool step(SshActor& a) override {
            try {
                std::optional<R> r = step_(a);
                if (!r) return false;
                promise_.set_value(std::move(*r));
            } catch (const SshFailure& e) {
                fail(a, e.what());
            }
            return true;
        }
        void fail(SshActor& a, const std::string& detail) override {
            if (cleanup_) cleanup_(a);
            promise_.set_exception(std::make_exception_ptr(SshFailure(detail)));
        }

    private:
        Step step_;
        Cleanup cleanup_;
        std::promise<R> promise_;
    };

    SshActor(ssh_session session, int fd, SshTimeouts timeouts, HostKeyVerifier verifier)
        : session_(session),
          fd_(fd),
          timeouts_(timeouts),
          verifier_(std::move(verifier)),
          wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        event_ = ssh_event_new();
        if (wake_fd_.get() < 0 || !event_) throw SshFailure("cannot set up the connection: " + os_error_text(errno));
        ssh_event_add_fd(event_, wake_fd_.get(), POLLIN, &SshActor::on_wake, this);
        thread_ = std::thread([this] { run(); });
    }

    ~SshActor() {
        stop_.store(true);
        wake();
        if (thread_.joinable()) thread_.join();
        ssh_event_remove_fd(event_, wake_fd_.get());
        ssh_event_free(event_);
        ssh_free(session_);
    }

    // Queues an action for the owner thread. False once the connection has ended.
    bool post(std::function<void(SshActor&)> action) {
        {
            std::lock_guard lock(mu_);
            if (ended_) return false;
            actions_.push_back(std::move(action));
        }
        wake();
        return true;
    }

    // Runs `step` on the owner thread until it answers, for at most `limit`; waits for the answer.
    template <class R>
    R call(const std::string& what, std::chrono::milliseconds limit, typename CallOp<R>::Step step,
           typename CallOp<R>::Cleanup cleanup = {}) {
        auto op = std::make_unique<CallOp<R>>(std::move(step), std::move(cleanup));
        op->deadline = Clock::now() + limit;
        op->timeout_text = what + " timed out after " + seconds_text(limit);
        std::future<R> answer = op->answer();
        {
            std::lock_guard lock(mu_);
            if (ended_) throw SshFailure(end_reason_);
            incoming_.push_back(std::move(op));
        }
        wake();
        return answer.get();
    }

    bool ended() const {
        std::lock_guard lock(mu_);
        return ended_;
    }

    const SshTimeouts& timeouts() const { return timeouts_; }
    ssh_session session() { return session_; }

    // ---- owner thread only ----

    Channel* find(std::uint32_t id) {
        auto it = channels_.find(id);
        return it == channels_.end() ? nullptr : it->second.get();
    }

    Channel& add_channel() {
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

    void free_channel(std::uint32_t id) {
        auto it = channels_.find(id);
        if (it == channels_.end()) return;
        Channel& c = *it->second;
        c.inbox->end();
        ssh_remove_channel_callbacks(c.ch, &c.callbacks);
        ssh_channel_free(c.ch);  // sends the close if the channel is still open
        channels_.erase(it);
    }

    void queue_out(std::uint32_t id, OutItem item) {
        touch();
        if (Channel* c = find(id)) c->out.push_back(std::move(item));
    }

    // Gives libssh's held data to the reader, now that its queue has room again.
    void resume(std::uint32_t id) {
        Channel* c = find(id);
        if (!c || !c->held) return;
        c->held = false;
        std::vector<std::uint8_t> buf(32768);
        for (int is_stderr : {0, 1}) {
            for (;;) {
                if (c->inbox->full()) {
                    c->held = true;
                    return;
                }
                int n = ssh_channel_read_nonblocking(c->ch, buf.data(), static_cast<std::uint32_t>(buf.size()),
                                                     is_stderr);
                if (n <= 0) break;
                auto kind = is_stderr ? SshChannelMessage::Kind::ExtendedData : SshChannelMessage::Kind::Data;
                c->inbox->push({kind, {buf.begin(), buf.begin() + n}, 0});
            }
        }
        flush_deferred(*c);
    }

    void request_stop(std::string reason) {
        stop_.store(true);
        if (end_reason_.empty()) end_reason_ = std::move(reason);
    }

    void mark_connect_started() { connect_started_ = true; }
    void add_session_to_event() {
        if (!session_in_event_ && ssh_event_add_session(event_, session_) == SSH_OK) session_in_event_ = true;
    }
    const HostKeyVerifier& verifier() const { return verifier_; }

private:
    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_fd_.get(), &one, sizeof one);
    }

    static int on_wake(socket_t fd, int, void*) {
        std::uint64_t v;
        while (::read(fd, &v, sizeof v) > 0) {
        }
        return 0;
    }

    void touch() { last_activity_ = Clock::now(); }

    void deliver(Channel& c, SshChannelMessage m) {
        touch();
        if (c.held || !c.deferred.empty()) {
            c.deferred.push_back(std::move(m));
            return;
        }
        bool closes = m.kind == SshChannelMessage::Kind::Close;
        c.inbox->push(std::move(m));
        if (closes) c.inbox->end();
    }

    void flush_deferred(Channel& c) {
        while (!c.deferred.empty() && !c.held) {
            SshChannelMessage m = std::move(c.deferred.front());
            c.deferred.pop_front();
            bool closes = m.kind == SshChannelMessage::Kind::Close;
            c.inbox->push(std::move(m));
            if (closes) c.inbox->end();
        }
    }

    static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user) {
        auto* c = static_cast<Channel*>(user);
        c->actor->touch();
        if (c->held || !c->deferred.empty()) return 0;
        auto* p = static_cast<std::uint8_t*>(data);
        SshChannelMessage m{is_stderr ? SshChannelMessage::Kind::ExtendedData : SshChannelMessage::Kind::Data,
                            {p, p + len}, 0};
        if (!c->inbox->offer(m)) {
            c->held = true;
            return 0;
        }
        return static_cast<int>(len);
    }
    static void on_eof(ssh_session, ssh_channel, void* user) {
        auto* c = static_cast<Channel*>(user);
        c->actor->deliver(*c, {SshChannelMessage::Kind::Eof, {}, 0});
    }
    static void on_close(ssh_session, ssh_channel, void* user) {
        auto* c = static_cast<Channel*>(user);
        c->closed_by_server = true;
        c->actor->deliver(*c, {SshChannelMessage::Kind::Close, {}, 0});
    }
    static void on_exit_status(ssh_session, ssh_channel, int status, void* user) {
        auto* c = static_cast<Channel*>(user);
        c->actor->deliver(*c, {SshChannelMessage::Kind::ExitStatus, {}, status});
    }
    static void on_exit_signal(ssh_session, ssh_channel, const char*, int, const char*, const char*, void* user) {
        auto* c = static_cast<Channel*>(user);
        c->actor->deliver(*c, {SshChannelMessage::Kind::ExitSignal, {}, 0});
    }

    void run() {
        touch();
        for (;;) {
            take_incoming();
            step_ops();
            flush_writes();
            if (stop_.load()) break;
            int status = ssh_get_status(session_);
            if (connect_started_ && (status & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
                request_stop(std::string("the connection has ended: ") + ssh_get_error(session_));
                break;
            }
            if (Clock::now() - last_activity_ >= kInactivityLimit) {
                request_stop("the connection was idle for a day");
                break;
            }
            ssh_event_dopoll(event_, next_timeout_ms());
        }
        finish();
    }

    void take_incoming() {
        std::deque<std::function<void(SshActor&)>> actions;
        {
            std::lock_guard lock(mu_);
            actions.swap(actions_);
            for (auto& op : incoming_) pending_.push_back(std::move(op));
            incoming_.clear();
        }
        for (auto& a : actions) a(*this);
    }

    void step_ops() {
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

    // Sends what the channels have queued, as far as their windows allow. libssh copies every packet into
    // one socket buffer and handles big buffers badly, so a little goes in at a time, once the last went out.
    void flush_writes() {
        std::vector<std::uint32_t> to_free;
        std::size_t budget = (ssh_get_status(session_) & SSH_WRITE_PENDING) ? 0 : kWriteChunk;
        for (auto& [id, c] : channels_) {
            while (!c->out.empty()) {
                OutItem& item = c->out.front();
                if (item.kind == OutItem::Kind::Close) {
                    to_free.push_back(id);
                    break;
                }
                if (c->closed_by_server) {  // nothing queued can go any more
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
                    c->out.pop_front();
                    continue;
                }
                std::uint32_t window = ssh_channel_window_size(c->ch);
                if (window == 0 || budget == 0) break;  // the rest goes when the window opens or the socket drains
                auto n = static_cast<std::uint32_t>(std::min<std::size_t>({left, window, budget}));
                int rc = ssh_channel_write(c->ch, item.bytes.data() + item.offset, n);
                if (rc < 0) {
                    c->closed_by_server = true;
                    continue;
                }
                if (rc == 0) break;
                item.offset += static_cast<std::size_t>(rc);
                budget -= static_cast<std::size_t>(rc);
            }
        }
        for (auto id : to_free) free_channel(id);
    }

    int next_timeout_ms() const {
        auto now = Clock::now();
        auto until = last_activity_ + kInactivityLimit;
        for (const auto& op : pending_) until = std::min(until, op->deadline);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
        return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
    }

    void finish() {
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

        for (auto& [id, c] : channels_) {
            c->inbox->end();
            ssh_remove_channel_callbacks(c->ch, &c->callbacks);
        }
        int live_fd = connect_started_ ? ssh_get_fd(session_) : fd_;
        if (connect_started_ && !(ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
            // libssh writes only after the poll has seen the socket writable, and ssh_disconnect drops whatever
            // is still buffered: send what is queued, then let the poll mark the socket writable once more so
            // the disconnect message itself goes out.
            auto until = Clock::now() + std::chrono::seconds(1);
            while ((ssh_get_status(session_) & SSH_WRITE_PENDING) && Clock::now() < until)
                ssh_event_dopoll(event_, 50);
            ssh_event_dopoll(event_, 0);
        }
        if (session_in_event_) ssh_event_remove_session(event_, session_);
        if (connect_started_) ssh_disconnect(session_);  // also frees every channel
        channels_.clear();
        // The socket came from us, so libssh leaves it open unless it already closed it on a failure.
        if (live_fd >= 0) ::close(live_fd);
    }

    ssh_session session_;
    int fd_;
    SshTimeouts timeouts_;
    HostKeyVerifier verifier_;
    UniqueFd wake_fd_;
    ssh_event event_ = nullptr;

    mutable std::mutex mu_;  // guards ended_, end_reason_ once ended, actions_, incoming_
    bool ended_ = false;
    std::string end_reason_;
    std::deque<std::function<void(SshActor&)>> actions_;
    std::deque<std::unique_ptr<Op>> incoming_;
    std::atomic<bool> stop_{false};

    std::deque<std::unique_ptr<Op>> pending_;
    std::map<std::uint32_t, std::unique_ptr<Channel>> channels_;
    std::uint32_t next_channel_id_ = 0;
    bool connect_started_ = false;
    bool session_in_event_ = false;
    Clock::time_point last_activity_;
    std::thread thread_;
};

namespace {

SshHostKey describe_key(ssh_key key) {
    SshHostKey out;
    const char* type = ssh_key_type_to_char(ssh_key_type(key));
    out.type = type ? type : "unknown";
    char* b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK && b64) {
        out.base64 = b64;
        ssh_string_free_char(b64);
    }
    unsigned char* hash = nullptr;
    size_t hlen = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == SSH_OK) {
        char* fp = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen);
        if (fp) {
            out.fingerprint = fp;
            ssh_string_free_char(fp);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    return out;
}

void set_option(ssh_session s, ssh_options_e opt, const void* value) {
    if (ssh_options_set(s, opt, value) != SSH_OK) throw SshFailure(ssh_get_error(s));
}

std::string auth_denied_text(int rc, const char* method) {
    if (rc == SSH_AUTH_PARTIAL) return std::string("Permission denied (") + method + "): the server asks for more";
    return std::string("Permission denied (") + method + ")";
}

}  // namespace

std::shared_ptr<SshConnection> SshConnection::establish(UniqueFd socket, SshConnectOptions options) {
    ensure_libssh_initialized();
    ssh_session s = ssh_new();
    if (!s) throw SshFailure("cannot create an SSH session");
    std::unique_ptr<SshActor> actor;
    int fd = socket.get();
    try {
        bool no_config = false;
        set_option(s, SSH_OPTIONS_PROCESS_CONFIG, &no_config);  // never ~/.ssh/config or /etc/ssh/ssh_config
        socket_t sfd = fd;
        set_option(s, SSH_OPTIONS_FD, &sfd);
        std::uint64_t rekey_bytes = 1ull << 30;
        set_option(s, SSH_OPTIONS_REKEY_DATA, &rekey_bytes);
        std::uint32_t rekey_seconds = 3600;
        set_option(s, SSH_OPTIONS_REKEY_TIME, &rekey_seconds);
        // Never the user's or the system's known_hosts files.
        std::string kh = options.known_hosts_file.empty() ? "/dev/null" : options.known_hosts_file.string();
        set_option(s, SSH_OPTIONS_KNOWNHOSTS, kh.c_str());
        set_option(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, kh.c_str());
        // Only for finding the recorded key types; a name libssh will not take just loses that preference.
        std::string host = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
        int port = options.port;
        if (!host.empty() && ssh_options_set(s, SSH_OPTIONS_HOST, host.c_str()) == SSH_OK)
            ssh_options_set(s, SSH_OPTIONS_PORT, &port);
        ssh_set_blocking(s, 0);
        actor = std::make_unique<SshActor>(s, fd, options.timeouts, std::move(options.verify_host_key));
    } catch (...) {
        ssh_free(s);  // the socket stays ours and closes with `socket`
        throw;
    }
    socket.release();  // from here the owner thread closes it
    auto conn = std::make_shared<SshConnection>(std::move(actor));
    SshActor& a = *conn->actor_;
    a.call<bool>("the SSH handshake", options.timeouts.handshake, [](SshActor& a) -> std::optional<bool> {
        a.mark_connect_started();
        int rc = ssh_connect(a.session());
        a.add_session_to_event();
        if (rc == SSH_AGAIN) return std::nullopt;
        if (rc != SSH_OK) throw SshFailure(ssh_get_error(a.session()));
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(a.session(), &key) != SSH_OK || !key)
            throw SshFailure(ssh_get_error(a.session()));
        SshHostKey shown = describe_key(key);
        ssh_key_free(key);
        if (a.verifier()) {
            if (auto refusal = a.verifier()(shown)) {
                a.request_stop(*refusal);
                throw SshFailure(*refusal);
            }
        }
        return true;
    });
    return conn;
}

SshConnection::SshConnection(std::unique_ptr<SshActor> actor) : actor_(std::move(actor)) {}
SshConnection::~SshConnection() = default;

void SshConnection::authenticate_password(const std::string& user, const std::string& password) {
    actor_->call<bool>("authentication", actor_->timeouts().auth,
                       [user, password, started = false](SshActor& a) mutable -> std::optional<bool> {
                           if (!started) {
                               set_option(a.session(), SSH_OPTIONS_USER, user.c_str());
                               started = true;
                           }
                           int rc = ssh_userauth_password(a.session(), nullptr, password.c_str());
                           if (rc == SSH_AUTH_AGAIN) return std::nullopt;
                           if (rc == SSH_AUTH_SUCCESS) return true;
                           if (rc == SSH_AUTH_ERROR) throw SshFailure(ssh_get_error(a.session()));
                           throw SshFailure(auth_denied_text(rc, "password"));
                       });
}

void SshConnection::authenticate_key(const std::string& user, const SshKey& key) {
    ssh_key k = key.get();
    actor_->call<bool>("authentication", actor_->timeouts().auth,
                       [user, k, started = false](SshActor& a) mutable -> std::optional<bool> {
                           if (!started) {
                               set_option(a.session(), SSH_OPTIONS_USER, user.c_str());
                               started = true;
                           }
                           int rc = ssh_userauth_publickey(a.session(), nullptr, k);
                           if (rc == SSH_AUTH_AGAIN) return std::nullopt;
                           if (rc == SSH_AUTH_SUCCESS) return true;
                           if (rc == SSH_AUTH_ERROR) throw SshFailure(ssh_get_error(a.session()));
                           throw SshFailure(auth_denied_text(rc, "publickey"));
                       });
}

namespace {

using Opened = std::pair<std::uint32_t, std::shared_ptr<ChannelInbox>>;

// Opens a channel with `open` (called again until libssh stops answering SSH_AGAIN).
Opened open_channel(SshActor& actor, const std::string& what, std::function<int(ssh_channel)> open) {
    auto id = std::make_shared<std::optional<std::uint32_t>>();
    return actor.call<Opened>(
        what, actor.timeouts().request,
        [id, open](SshActor& a) -> std::optional<Opened> {
            if (!*id) *id = a.add_channel().id;
            SshActor::Channel* c = a.find(**id);
            int rc = open(c->ch);
            if (rc == SSH_AGAIN) return std::nullopt;
            if (rc != SSH_OK) throw SshFailure(ssh_get_error(a.session()));
            c->open = true;
            return Opened{c->id, c->inbox};
        },
        [id](SshActor& a) {
            if (*id) a.free_channel(**id);
        });
}

// Sends a channel request and waits for its answer; one request at a time per channel, as libssh needs.
bool channel_request(SshActor& actor, std::uint32_t id, const std::string& what, std::function<int(ssh_channel)> send) {
    return actor.call<bool>(what, actor.timeouts().request,
                            [id, send, started = false](SshActor& a) mutable -> std::optional<bool> {
                                SshActor::Channel* c = a.find(id);
                                if (!c) throw SshFailure("the channel is closed");
                                if (!started) {
                                    if (c->request_busy) return std::nullopt;
                                    c->request_busy = started = true;
                                }
                                int rc = send(c->ch);
                                if (rc == SSH_AGAIN) return std::nullopt;
                                c->request_busy = false;
                                if (rc == SSH_OK) return true;
                                if (ssh_get_status(a.session()) & (SSH_CLOSED | SSH_CLOSED_ERROR) ||
                                    !ssh_channel_is_open(c->ch))
                                    throw SshFailure(ssh_get_error(a.session()));
                                return false;  // refused by the server
                            });
}

}  // namespace

std::unique_ptr<SshChannel> SshConnection::open_session() {
    auto [id, inbox] = open_channel(*actor_, "opening the channel", [](ssh_channel ch) { return ssh_channel_open_session(ch); });
    return std::make_unique<SshChannel>(shared_from_this(), id, std::move(inbox));
}

std::unique_ptr<SshChannel> SshConnection::open_direct_tcpip(const std::string& host, std::uint16_t port,
                                                             const std::string& originator,
                                                             std::uint16_t originator_port) {
    auto [id, inbox] = open_channel(*actor_, "opening the channel", [=](ssh_channel ch) {
        return ssh_channel_open_forward(ch, host.c_str(), port, originator.c_str(), originator_port);
    });
    return std::make_unique<SshChannel>(shared_from_this(), id, std::move(inbox));
}

bool SshConnection::send_data(std::uint32_t channel_id, std::vector<std::uint8_t> bytes) {
    return actor_->post([channel_id, bytes = std::move(bytes)](SshActor& a) mutable {
        a.queue_out(channel_id, {OutItem::Kind::Data, std::move(bytes), 0});
    });
}

void SshConnection::disconnect() {
    actor_->post([](SshActor& a) { a.request_stop("the connection was disconnected"); });
}

bool SshConnection::is_closed() const { return actor_->ended(); }

SshChannel::SshChannel(std::shared_ptr<SshConnection> conn, std::uint32_t id, std::shared_ptr<ChannelInbox> inbox)
    : conn_(std::move(conn)), id_(id), inbox_(std::move(inbox)) {}

SshChannel::~SshChannel() {
    std::uint32_t id = id_;
    conn_->actor().post([id](SshActor& a) { a.queue_out(id, {OutItem::Kind::Close, {}, 0}); });
}

bool SshChannel::request_pty(const std::string& term, std::uint32_t cols, std::uint32_t rows) {
    return channel_request(conn_->actor(), id_, "the pseudo-terminal request", [=](ssh_channel ch) {
        return ssh_channel_request_pty_size(ch, term.c_str(), clamp_int(cols), clamp_int(rows));
    });
}

bool SshChannel::request_shell() {
    return channel_request(conn_->actor(), id_, "the shell request", [](ssh_channel ch) { return ssh_channel_request_shell(ch); });
}

bool SshChannel::request_exec(const std::string& command) {
    return channel_request(conn_->actor(), id_, "the exec request",
                           [=](ssh_channel ch) { return ssh_channel_request_exec(ch, command.c_str()); });
}

bool SshChannel::request_subsystem(const std::string& name) {
    return channel_request(conn_->actor(), id_, "the subsystem request",
                           [=](ssh_channel ch) { return ssh_channel_request_subsystem(ch, name.c_str()); });
}

void SshChannel::window_change(std::uint32_t cols, std::uint32_t rows) {
    if (!channel_request(conn_->actor(), id_, "the window change", [=](ssh_channel ch) {
            return ssh_channel_change_pty_size(ch, clamp_int(cols), clamp_int(rows));
        }))
        throw SshFailure("the channel is closed");
}

void SshChannel::send_eof() {
    std::uint32_t id = id_;
    conn_->actor().post([id](SshActor& a) { a.queue_out(id, {OutItem::Kind::Eof, {}, 0}); });
}

std::optional<SshChannelMessage> SshChannel::try_next() {
    bool resume = false;
    auto m = inbox_->pop(resume);
    if (resume) {
        std::uint32_t id = id_;
        conn_->actor().post([id](SshActor& a) { a.resume(id); });
    }
    return m;
}

std::optional<SshChannelMessage> SshChannel::next() {
    for (;;) {
        auto seen = inbox_->signal->seq();
        if (auto m = try_next()) return m;
        if (ended()) return std::nullopt;
        inbox_->signal->wait_past(seen);
    }
}

bool SshChannel::ended() const {
    std::lock_guard lock(inbox_->mu);
    return inbox_->ended && inbox_->items.empty();
}

const std::shared_ptr<Signal>& SshChannel::signal() const { return inbox_->signal; }

}  // namespace k5
