#pragma once
// The owner thread of one SSH connection; used by connection.cpp only.
#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/time_text.hpp"
#include "core/unique_fd.hpp"
#include "remote/ssh/agent_forwarding.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/length_frames.hpp"
#include "remote/ssh/x11_forwarding.hpp"

namespace k5 {

// The queue of one channel's received messages, shared by the owner thread (producer) and the channel's
// reader. When it is full the owner leaves further data in libssh, which keeps the server's window shut;
// `throttled` records that, under the lock, and the reader that takes the queue below the low mark clears
// it and asks the owner for the rest.
struct ChannelInbox {
    std::mutex mu;
    std::deque<SshChannelMessage> items;
    std::size_t bytes = 0;
    bool ended = false;
    bool throttled = false;
    std::shared_ptr<Signal> signal = std::make_shared<Signal>();

    void push(SshChannelMessage m);
    // The reader has gone: what waits is dropped and nothing more is kept.
    void discard();
    // Takes the message unless the queue is full; a refusal marks the queue throttled.
    bool offer(SshChannelMessage& m);
    // True (and throttled) when the queue takes no more.
    bool full();
    void end();
    // The next message; `resume` tells whether the owner must now be asked for the data it held back.
    std::optional<SshChannelMessage> pop(bool& resume);

    // Paced writing (SshChannel::write_paced): bytes queued that way and not yet handed to libssh.
    std::size_t unsent = 0;
    std::condition_variable unsent_cv;
    // The backlog a waiting writer wants to fall to: it is woken then, not at every packet sent (over a small
    // window, such as Dropbear's, that is every few KiB).
    std::optional<std::size_t> unsent_awaited;
    // Waits until at most `limit` bytes are unsent, then counts `more` as unsent; false once ended.
    bool reserve_unsent(std::size_t limit, std::size_t more);
    // reserve_unsent() without the wait: Full (and the signal notified once there is room) when more than
    // `limit` bytes are unsent.
    enum class Reserve { Done, Full, Ended };
    Reserve try_reserve_unsent(std::size_t limit, std::size_t more);
    void sent(std::size_t n);
    bool room_wanted = false;

    // Under `mu`: queues `m`, joined to the last message when both are data of one kind.
    void add(SshChannelMessage& m);

    // Buffers a bulk transfer is done with, used again for what comes next of about their size: frames the
    // reader has taken (SshChannel::recycle), gathered again by the owner; data the owner has sent
    // (write_and_give_back), filled again by the writer. Neither side then allocates nor faults in fresh pages
    // for every packet, and the bytes stay in memory the caches already hold.
    std::vector<std::vector<std::uint8_t>> spare;
    void give_back(std::vector<std::uint8_t>&& b);
    // A spare buffer for `need` bytes (of which `need` fills at least half); empty when none fits.
    std::vector<std::uint8_t> take_spare(std::size_t need);
    void drop_spares();
};

// Something a client queued for a channel, sent in order.
struct OutItem {
    enum class Kind { Data, Eof, Close } kind;
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;
    bool paced = false;      // counted in the inbox's `unsent`
    bool give_back = false;  // once sent, `bytes` go to the inbox's spares
};

// Owns the libssh session, its ssh_event and its channels, on a thread of its own. Clients reach it only
// through post() and call(); everything else runs on that thread.
class SshActor {
public:
    using Clock = std::chrono::steady_clock;
    // How long a server's close of a channel this side closed is waited for before another channel opens.
    static constexpr std::chrono::seconds kCloseWait{2};

    struct Channel {
        SshActor* actor = nullptr;
        std::uint32_t id = 0;
        ssh_channel ch = nullptr;
        ssh_channel_callbacks_struct callbacks{};
        std::shared_ptr<ChannelInbox> inbox = std::make_shared<ChannelInbox>();
        std::deque<OutItem> out;
        bool open = false;
        bool closed_by_server = false;
        bool request_busy = false;  // libssh takes one request with a reply at a time per channel
        // libssh holds received data we could not queue yet; messages after it wait here to keep their order.
        bool held = false;
        std::deque<SshChannelMessage> deferred;
        // Bytes taken from libssh since the receive window was last widened (see widen_windows).
        std::size_t taken_since_widened = 0;
        // Set for a client that reads length-prefixed frames: its data arrives a whole frame per message.
        std::unique_ptr<LengthFrames> frames;
    };

    // A request that may take several turns of the loop (libssh answers SSH_AGAIN until the server replies).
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
        using Cleanup = std::function<void(SshActor&)>;           // undoes what a failed step started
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

    struct KeepAlive {
        std::chrono::seconds interval{0};  // 0: none
        QuietFor quiet_for;
    };

    // Takes over the session (its options set, not yet connected) and the connected socket `fd`.
    SshActor(ssh_session session, int fd, SshTimeouts timeouts, KeepAlive keep_alive);
    // Ends the connection and waits for the thread.
    ~SshActor();

    // Queues an action for the owner thread. False once the connection has ended.
    bool post(std::function<void(SshActor&)> action);

    // Runs `step` on the owner thread until it answers, for at most `limit`; waits for the answer and
    // rethrows its SshFailure.
    template <class R>
    R call(const std::string& what, std::chrono::milliseconds limit, typename CallOp<R>::Step step,
           typename CallOp<R>::Cleanup cleanup = {}) {
        auto op = std::make_unique<CallOp<R>>(std::move(step), std::move(cleanup));
        op->deadline = Clock::now() + limit;
        op->timeout_text = what + " timed out after " + limit_text(limit);
        std::future<R> answer = op->answer();
        {
            std::lock_guard lock(mu_);
            if (ended_) throw SshFailure(end_reason_);
            incoming_.push_back(std::move(op));
        }
        wake();
        return answer.get();
    }

    bool ended() const;
    // Why the connection ended; empty until it has.
    std::string end_reason() const;
    const SshTimeouts& timeouts() const { return timeouts_; }

    // ---- owner thread only ----
    ssh_session session() { return session_; }
    void mark_connect_started() { connect_started_ = true; }
    void mark_authenticated() { authenticated_ = true; }
    void add_session_to_event();
    Channel* find(std::uint32_t id);
    Channel& add_channel();
    void free_channel(std::uint32_t id);
    // True while a channel this side closed (or is about to) still waits for the server's close; such
    // waits are cut short after a while (see free_channel).
    bool closes_pending();
    void queue_out(std::uint32_t id, OutItem item);
    // Gives libssh's held data to the reader, now that its queue has room again.
    void resume(std::uint32_t id);
    void request_stop(std::string reason);
    // From now on the server's agent channels reach the agent at `agent_socket` (the first call decides).
    void forward_agent(const std::string& agent_socket);
    // From now on the server's X11 channels reach the local display (the first call decides).
    void forward_x11(X11Access access);

private:
    void wake();
    static int on_wake(socket_t fd, int revents, void* user);
    static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t len, int is_stderr, void* user);
    static void on_eof(ssh_session, ssh_channel, void* user);
    static void on_close(ssh_session, ssh_channel, void* user);
    static void on_exit_status(ssh_session, ssh_channel, int status, void* user);
    static void on_exit_signal(ssh_session, ssh_channel, const char*, int, const char*, const char*, void* user);
    // Channels the server opens: refused unless the forwarding they belong to was asked for.
    static ssh_channel on_agent_channel(ssh_session, void* user);
    static ssh_channel on_x11_channel(ssh_session, const char* originator, int originator_port, void* user);
    void take_server_channels();

    void touch() { last_activity_ = Clock::now(); }
    void deliver(Channel& c, SshChannelMessage m);
    // Queues data taken from libssh for the reader, in frames where the channel asks for them.
    static void take_data(Channel& c, SshChannelMessage::Kind kind, const std::uint8_t* p, std::size_t n);
    void flush_deferred(Channel& c);
    void run();
    void take_incoming();
    void step_ops();
    void flush_writes();
    // Frees the closing channels the server has closed too, or all of them once waited for long enough.
    void sweep_closing();
    void widen_windows();
    // False once the server has been silent for three keep-alive intervals.
    bool keep_alive();
    int next_timeout_ms() const;
    // True while actions or ops wait to be taken in.
    bool work_queued() const;
    void finish();

    ssh_session session_;
    int fd_;
    SshTimeouts timeouts_;
    KeepAlive keep_alive_;
    Clock::time_point last_keep_alive_;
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
    bool authenticated_ = false;
    bool session_in_event_ = false;
    // What widen_windows() and resume() read held-back data into; left unfilled, as libssh writes before we read.
    std::unique_ptr<std::uint8_t[]> widen_buf_;
    std::unique_ptr<std::uint8_t[]> resume_buf_;
    // Channels closed by this side whose server close has not come yet, and how long that is waited for.
    std::map<std::uint32_t, std::unique_ptr<Channel>> closing_;
    Clock::time_point closing_until_{};
    ssh_counter_struct socket_counter_{};  // bytes libssh has read from the socket, wherever it polled
    std::unique_ptr<AgentForwarding> agent_forwarding_;
    std::unique_ptr<X11Forwarding> x11_forwarding_;
    ssh_callbacks_struct session_callbacks_{};
    bool session_callbacks_set_ = false;
    Clock::time_point last_activity_;
    std::jthread thread_;
};

}  // namespace k5
