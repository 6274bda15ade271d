/*
 * Copies bytes both ways between a TCP socket and either a second TCP socket or an SSH channel,
 * until both directions end or something fails. Each relay runs its handlers on its own strand of
 * the relay loop's io_context. start creates a relay, enters it into the loop and calls begin,
 * which launches the reads. abort, called through the loop, closes the relay from its strand.
 * Channel events arrive on the SSH connection's thread through the channel signal's hook and are
 * moved onto the strand. When the relay is destroyed, the shared base leaves the loop and logs
 * either the first error or the byte counts.
 */
#include "remote/port_forward/byte_relay.hpp"

#include <optional>
#include <vector>

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "core/log.hpp"
#include "core/os_error.hpp"
#include "remote/ssh/connection.hpp"

namespace k5 {

namespace {

// Each read takes at most 64 KiB in one direction.
constexpr std::size_t kBufferSize = 64u << 10;
// How far the socket's reader may run ahead of what the SSH connection has sent.
constexpr std::size_t kChannelBacklog = 1u << 20;

using asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;

std::string error_text(const std::error_code& ec) {
    // Errors in the system category are worded by os_error_text; other categories, such as asio's
    // end of file, use their own message.
    return ec.category() == asio::system_category() ? os_error_text(ec.value()) : ec.message();
}

// What both kinds of relay share: the loop membership, the strand, the counts and the closing log line.
class RelayBase : public LoopMember {
protected:
    RelayBase(RelayLoop& loop, RelaySlot slot, RelayNames names)
        : loop_(loop), strand_(asio::make_strand(*loop.context())), slot_(std::move(slot)), names_(std::move(names)) {}
    ~RelayBase() override {
        // Membership ends only when the relay is destroyed, that is once its last shared owner is
        // gone.
        loop_.leave(this);
        // A relay that recorded an error logs only that error and not its byte counts.
        if (error_)
            log_out("❌ " + names_.tag + " Transfer error: " + *error_);
        else
            log_out("🔌 " + names_.tag + " Connection closed. Transferred: " + std::to_string(from_a_) + " bytes from " +
                    names_.a_name + ", " + std::to_string(from_b_) + " bytes from " + names_.b_name);
    }
    void counted(std::uint64_t& side, std::size_t n) {
        side += n;
        // Adds n both to this relay's count for one side and to the slot's shared counter.
        slot_.counters().bytes.fetch_add(n);
    }
    void note_error(const std::string& text) {
        // The first error wins, so later errors caused by closing do not replace the real cause.
        if (!error_) error_ = text;
    }

    RelayLoop& loop_;
    Strand strand_;
    RelaySlot slot_;
    RelayNames names_;
    std::uint64_t from_a_ = 0;
    std::uint64_t from_b_ = 0;
    std::optional<std::string> error_;
};

class SocketRelay : public RelayBase, public std::enable_shared_from_this<SocketRelay> {
public:
    SocketRelay(RelayLoop& loop, tcp::socket a, tcp::socket b, RelaySlot slot, RelayNames names)
        : RelayBase(loop, std::move(slot), std::move(names)), a_(std::move(a)), b_(std::move(b)) {}

    void begin() {
        // Both directions start in one turn of the strand; each then keeps itself going through
        // its own handlers.
        asio::dispatch(strand_, [self = shared_from_this()] {
            self->pump(self->a_, self->b_, self->buf_a_, self->from_a_);
            self->pump(self->b_, self->a_, self->buf_b_, self->from_b_);
        });
    }
    void abort() override {
        // Dispatched onto the strand so the close never runs alongside the relay's handlers.
        asio::dispatch(strand_, [self = shared_from_this()] { self->close_both(); });
    }

private:
    // One direction: read up to 64 KiB, write all of it, and only then read again, so each buffer
    // serves one operation at a time. The captured references stay valid because self keeps the
    // relay alive.
    void pump(tcp::socket& from, tcp::socket& to, std::vector<std::uint8_t>& buf, std::uint64_t& count) {
        buf.resize(kBufferSize);
        from.async_read_some(
            asio::buffer(buf), asio::bind_executor(strand_, [self = shared_from_this(), &from, &to, &buf, &count](
                                                                std::error_code ec, std::size_t n) {
                if (ec == asio::error::eof) {
                    std::error_code ignored;
                    // End of file on one side half-closes the other socket's sending, so its peer
                    // sees end of file while the reverse direction keeps flowing. When both
                    // directions have ended, both sockets close.
                    to.shutdown(tcp::socket::shutdown_send, ignored);
                    if (++self->ended_ == 2) self->close_both();
                    return;
                }
                // An error in one direction closes both sockets, which ends the other direction's
                // pending operation with operation_aborted.
                if (ec) return self->fail(ec);
                self->counted(count, n);
                asio::async_write(to, asio::buffer(buf.data(), n),
                                  asio::bind_executor(
                                      self->strand_, [self, &from, &to, &buf, &count](std::error_code ec, std::size_t) {
                                          if (ec) return self->fail(ec);
                                          self->pump(from, to, buf, count);
                                      }));
            }));
    }
    void fail(const std::error_code& ec) {
        // operation_aborted, and any error after closed_ is set, come from the relay's own close
        // and are not recorded.
        if (ec != asio::error::operation_aborted && !closed_) note_error(error_text(ec));
        close_both();
    }
    void close_both() {
        closed_ = true;
        std::error_code ignored;
        a_.close(ignored);
        b_.close(ignored);
    }

    tcp::socket a_, b_;
    std::vector<std::uint8_t> buf_a_, buf_b_;
    // The number of directions that have reached end of file (0 to 2).
    int ended_ = 0;
    bool closed_ = false;
};

class ChannelRelay : public RelayBase, public std::enable_shared_from_this<ChannelRelay> {
public:
    ChannelRelay(RelayLoop& loop, tcp::socket a, std::unique_ptr<SshChannel> channel, RelaySlot slot, RelayNames names)
        : RelayBase(loop, std::move(slot), std::move(names)), a_(std::move(a)), channel_(std::move(channel)) {}
    ~ChannelRelay() override {
        // Removes the hook if finish never ran, so the SSH thread stops calling into this relay.
        if (channel_) channel_->signal()->set_hook({});
    }

    void begin() {
        // While the relay waits only on the channel, the hook holds just a weak pointer and no
        // pending operation owns it; self_ keeps it alive until finish.
        self_ = shared_from_this();  // while it waits on the channel alone, no pending operation holds it
        std::weak_ptr<ChannelRelay> weak = self_;
        // The hook runs on the SSH connection's thread. Being weak, it does nothing once the relay
        // is gone.
        channel_->signal()->set_hook([weak] {
            if (auto self = weak.lock()) self->wake();
        });
        asio::dispatch(strand_, [self = shared_from_this()] {
            self->read_socket();
            // Calling on_channel at once picks up messages that were queued before the hook was
            // installed.
            self->on_channel();
        });
    }
    void abort() override {
        asio::dispatch(strand_, [self = shared_from_this()] { self->finish(); });
    }

private:
    // From the SSH connection's thread: one pending turn on the strand is enough for any number of events.
    void wake() {
        // exchange lets any number of concurrent wakes post only one turn. The flag is cleared at
        // the start of that turn, so an event arriving during it posts a fresh turn.
        if (woken_.exchange(true)) return;
        asio::post(strand_, [self = shared_from_this()] {
            self->woken_.store(false);
            self->on_channel();
        });
    }

    // Socket → channel.
    void read_socket() {
        up_.resize(kBufferSize);
        a_.async_read_some(asio::buffer(up_),
                           asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, std::size_t n) {
                               // After finish, late completions do nothing.
                               if (self->done_) return;
                               if (ec == asio::error::eof) {
                                   // End of file from the socket becomes the channel's end of
                                   // file, while the channel-to-socket direction keeps going.
                                   self->channel_->send_eof();
                                   self->up_ended_ = true;
                                   return self->finish_if_both();
                               }
                               if (ec) return self->fail(error_text(ec));
                               self->counted(self->from_a_, n);
                               // Shrinks up_ to the bytes read so that push_up sends exactly
                               // those; read_socket grows it again.
                               self->up_.resize(n);
                               self->push_up();
                           }));
    }
    void push_up() {
        // Full means the channel already holds kChannelBacklog unsent bytes. The same up_ is kept
        // and no new read is started, so the socket is held back until on_channel retries.
        switch (channel_->try_write_paced(up_, kChannelBacklog)) {
            case SshChannel::Paced::Queued:
                up_blocked_ = false;
                return read_socket();
            case SshChannel::Paced::Full:
                up_blocked_ = true;  // the channel's signal brings us back once it has room
                return;
            case SshChannel::Paced::Closed:
                return fail("the SSH channel is closed");
        }
    }

    // Channel → socket, one message at a time.
    void on_channel() {
        if (done_) return;
        // The signal also fires when the channel gains room, so a blocked write is retried first.
        if (up_blocked_) push_up();
        // Only one socket write runs at a time; its completion calls back here for the next
        // message.
        if (done_ || writing_ || down_ended_) return;
        while (auto m = channel_->try_next()) {
            switch (m->kind) {
                case SshChannelMessage::Kind::Data:
                case SshChannelMessage::Kind::ExtendedData:
                    // Empty data is skipped rather than issuing a zero-length write.
                    if (m->bytes.empty()) continue;
                    return write_socket(std::move(m->bytes));
                case SshChannelMessage::Kind::Eof:
                    return end_down(false);
                case SshChannelMessage::Kind::Close:
                    return end_down(true);
                // Any other message kind, such as an exit status, is ignored.
                default:
                    continue;
            }
        }
        // A channel that ended without a Close message, for example because the connection is
        // gone, is treated as closed.
        if (channel_->ended()) end_down(true);
    }
    void write_socket(std::vector<std::uint8_t> bytes) {
        writing_ = true;
        down_ = std::move(bytes);
        // Counted when the bytes are handed to the write, before the write completes.
        counted(from_b_, down_.size());
        asio::async_write(a_, asio::buffer(down_),
                          asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, std::size_t) {
                              self->writing_ = false;
                              if (self->done_) return;
                              if (ec) return self->fail(error_text(ec));
                              self->on_channel();
                          }));
    }
    // The server ended its sending; a close ends the channel both ways, so the client's sending is pointless.
    void end_down(bool closed) {
        down_ended_ = true;
        std::error_code ignored;
        // Half-closes the socket so the client sees end of file. The client's own sending is still
        // read unless a close follows.
        a_.shutdown(tcp::socket::shutdown_send, ignored);
        // A Close ends the relay at once; an Eof waits for the socket side to end too.
        if (closed) return finish();
        finish_if_both();
    }

    void finish_if_both() {
        if (up_ended_ && down_ended_) finish();
    }
    void fail(const std::string& text) {
        if (!done_) note_error(text);
        finish();
    }
    void finish() {
        if (done_) return;
        done_ = true;
        std::error_code ignored;
        a_.close(ignored);
        // The hook is cleared before the channel is dropped, so no wake follows the end.
        channel_->signal()->set_hook({});
        channel_.reset();  // closes the channel once its queued data is sent
        // Releasing self_ last leaves only pending handlers owning the relay. Because done_ is set
        // they return at once, and closing the socket ends its pending read.
        self_.reset();
    }

    tcp::socket a_;
    std::unique_ptr<SshChannel> channel_;
    std::shared_ptr<ChannelRelay> self_;  // from begin() to finish()
    std::vector<std::uint8_t> up_, down_;
    std::atomic<bool> woken_{false};
    bool up_blocked_ = false;
    bool up_ended_ = false;
    bool down_ended_ = false;
    bool writing_ = false;
    bool done_ = false;
};

template <class Relay, class... Args>
void start(RelayLoop& loop, Args&&... args) {
    auto relay = std::make_shared<Relay>(loop, std::forward<Args>(args)...);
    // A failed enter drops the only owner; the destructor then closes what the relay holds and
    // leaves the loop.
    if (!loop.enter(relay.get(), relay)) return;  // closed: dropping it closes everything it holds
    relay->begin();
}

}  // namespace

void start_socket_relay(RelayLoop& loop, tcp::socket a, tcp::socket b, RelaySlot slot, RelayNames names) {
    start<SocketRelay>(loop, std::move(a), std::move(b), std::move(slot), std::move(names));
}

void start_channel_relay(RelayLoop& loop, tcp::socket a, std::unique_ptr<SshChannel> channel, RelaySlot slot,
                         RelayNames names) {
    start<ChannelRelay>(loop, std::move(a), std::move(channel), std::move(slot), std::move(names));
}

}  // namespace k5
