/*
 * Accepts SOCKS clients on the relay loop and turns each CONNECT into an SSH tunnel channel. For
 * every accepted socket, run_socks_listener builds a SocksClient, registers it with the loop and
 * begins it. The client reads on its strand, feeds the bytes to SocksRequest and writes its
 * answers, while a timer closes it if no request completes in time. The channel is opened in the
 * runtime's forward lane and the result is posted back to the strand; once the grant is written,
 * socket, channel and slot move to start_channel_relay. The done_ flag, set by close() or by that
 * handoff, makes every later callback return without touching the socket.
 */
#include "remote/port_forward/socks_forward.hpp"

#include <chrono>

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "core/app_error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "remote/port_forward/socks_request.hpp"
#include "remote/ssh/connection.hpp"

namespace k5 {

namespace {

using asio::ip::tcp;

constexpr const char* kTag = "[SOCKS]";
// How long a client may take to say where it goes; a silent one would hold its slot for nothing.
constexpr std::chrono::seconds kRequestLimit{10};
// A SOCKS request is a few hundred bytes at most.
constexpr std::size_t kReadSize = 1024;

std::string target_text(const SocksTarget& t) {
    bool v6 = t.host.find(':') != std::string::npos;
    return (v6 ? "[" + t.host + "]" : t.host) + ":" + std::to_string(t.port);
}

// One client from its accept to its relay: reads the request, has the channel opened, answers, and hands
// the socket and the channel to a channel relay. Any failure closes the client after the protocol's answer.
class SocksClient : public LoopMember, public std::enable_shared_from_this<SocksClient> {
public:
    // The timer is bound to the same strand as the reads and writes, so its handler never runs at
    // the same time as theirs.
    SocksClient(RelayLoop& loop, tcp::socket socket, RelaySlot slot, SshTunnelRoute route)
        : loop_(loop),
          strand_(asio::make_strand(*loop.context())),
          socket_(std::move(socket)),
          deadline_(strand_),
          slot_(std::move(slot)),
          route_(std::move(route)) {}
    // The loop holds only a weak pointer to the client, so its entry is removed here, once the
    // last shared owner has let go.
    ~SocksClient() override { loop_.leave(this); }

    void begin() {
        asio::dispatch(strand_, [self = shared_from_this()] {
            // The timer is armed before the first read. A cancelled wait gets an error, so only a
            // timer that really expires closes the client.
            self->deadline_.expires_after(kRequestLimit);
            self->deadline_.async_wait([self](std::error_code ec) {
                if (!ec) self->close("no request in time");
            });
            self->read();
        });
    }
    // An empty reason closes the client without logging anything.
    void abort() override {
        asio::dispatch(strand_, [self = shared_from_this()] { self->close(""); });
    }

private:
    void read() {
        // Appends room for one read after the unparsed bytes; the handler trims the tail
        // afterwards. For example, with 3 bytes pending the buffer grows to 1027, and a 7-byte
        // read leaves it at 10.
        std::size_t had = in_.size();
        in_.resize(had + kReadSize);
        socket_.async_read_some(
            asio::buffer(in_.data() + had, kReadSize),
            asio::bind_executor(strand_, [self = shared_from_this(), had](std::error_code ec, std::size_t n) {
                // After close() or relay() the socket has been closed or moved, so nothing here
                // may touch it.
                if (self->done_) return;
                self->in_.resize(had + n);
                if (ec) return self->close("");  // gone before it asked
                self->on_bytes();
            }));
    }

    void on_bytes() {
        switch (request_.consume(in_)) {
            case SocksRequest::Step::More:
                // consume() erases the bytes of finished messages, so in_ holds only the
                // unfinished request; more than 1024 bytes of it is treated as abuse.
                if (in_.size() > kReadSize) return close("an oversized request");
                return read();
            case SocksRequest::Step::Answer:
                // on_bytes() runs again after the method choice, because the request may have
                // arrived in the same read; if it has not, consume() returns More and a new read
                // starts.
                return send(request_.answer(), [self = shared_from_this()] { self->on_bytes(); });
            case SocksRequest::Step::Refuse:
                return send(request_.answer(),
                            [self = shared_from_this()] { self->close("a request it cannot serve"); });
            case SocksRequest::Step::Connect:
                // The request timer stops here, so the time spent opening the channel is not
                // counted against the client.
                deadline_.cancel();
                return open_channel();
        }
    }

    // Writes `bytes`, then goes on with `then` on the strand.
    void send(std::vector<std::uint8_t> bytes, std::function<void()> then) {
        // A non-SOCKS client gets an empty refusal and is closed without any reply.
        if (bytes.empty()) return then();
        // out_ keeps the bytes alive until the write completes, since asio::buffer does not own
        // them.
        out_ = std::move(bytes);
        asio::async_write(
            socket_, asio::buffer(out_),
            asio::bind_executor(strand_, [self = shared_from_this(), then](std::error_code ec, std::size_t) {
                if (self->done_) return;
                if (ec) return self->close("");
                then();
            }));
    }

    void open_channel() {
        SshTunnelRoute route = route_;
        route.remote_host = request_.target().host;
        route.remote_port = request_.target().port;
        bool taken = Runtime::shared().try_spawn(
            Lane::Forward, [self = shared_from_this(), io = loop_.context(), route = std::move(route)] {
                // The result is kept in a shared_ptr so that the posted handler stays copyable.
                auto channel = std::make_shared<std::unique_ptr<SshChannel>>();
                std::string failure;
                try {
                    *channel = open_tunnel_channel(route);
                } catch (const AppError& e) {
                    failure = e.display();
                }
                // The io_context is captured so it outlives the loop's close(). If the loop no
                // longer runs, this handler is dropped, and the channel is closed with it.
                asio::post(self->strand_, [self, io, channel, failure] { self->opened(std::move(*channel), failure); });
            });
        // When the lane refuses the task, the client still gets the protocol's refusal, here on
        // the current strand.
        if (!taken) opened(nullptr, kTooManyPending);
    }

    void opened(std::unique_ptr<SshChannel> channel, const std::string& failure) {
        if (done_) return;  // closed meanwhile: dropping the channel closes it
        std::string target = target_text(request_.target());
        if (!channel) {
            log_out(std::string("❌ ") + kTag + " Cannot reach " + target + ": " + failure);
            // Only a failure message containing "prohibited" makes a SOCKS5 client receive "not
            // allowed" instead of "host unreachable"; a SOCKS4 client gets the same rejection
            // either way.
            bool prohibited = failure.find("prohibited") != std::string::npos;
            return send(request_.refused(prohibited), [self = shared_from_this()] { self->close(""); });
        }
        log_out(std::string("✅ ") + kTag + " SSH channel opened to " + target);
        // std::function needs a copyable callable, so the channel is wrapped in a shared pointer.
        auto held = std::make_shared<std::unique_ptr<SshChannel>>(std::move(channel));
        send(request_.granted(), [self = shared_from_this(), held] { self->relay(std::move(*held)); });
    }

    void relay(std::unique_ptr<SshChannel> channel) {
        // What the client sent after its request, without waiting for the grant, goes first.
        if (!in_.empty()) channel->write(std::move(in_));
        // Set before the socket moves out, so that a pending timer or read handler returns instead
        // of using the moved socket.
        done_ = true;
        start_channel_relay(loop_, std::move(socket_), std::move(channel), std::move(slot_),
                            {kTag, "client", "server"});
    }

    void close(const std::string& why) {
        if (done_) return;
        done_ = true;
        if (!why.empty()) log_out(std::string("⛔ ") + kTag + " Client closed: " + why);
        // Cancelling the timer releases its hold on the client. Closing the socket ends the
        // pending read, whose handler then sees done_.
        deadline_.cancel();
        std::error_code ignored;
        socket_.close(ignored);
    }

    RelayLoop& loop_;
    asio::strand<asio::io_context::executor_type> strand_;
    tcp::socket socket_;
    asio::steady_timer deadline_;
    RelaySlot slot_;
    SshTunnelRoute route_;
    SocksRequest request_;
    std::vector<std::uint8_t> in_, out_;
    bool done_ = false;
};

}  // namespace

std::shared_ptr<ForwardListener> run_socks_listener(RelayLoop& loop, UniqueFd listening, SshTunnelRoute route,
                                                    std::shared_ptr<ForwardCounters> counters) {
    ForwardListener::Options options{kTag, 1, std::move(counters), kMaxSocksConnections};
    return ForwardListener::start(loop, std::move(listening), std::move(options),
                                  [&loop, route = std::move(route)](tcp::socket client, RelaySlot slot) {
                                      auto c = std::make_shared<SocksClient>(loop, std::move(client), std::move(slot),
                                                                             route);
                                      // After the loop's close() the client is never begun and is
                                      // destroyed here, which closes its socket.
                                      if (loop.enter(c.get(), c)) c->begin();
                                  });
}

}  // namespace k5
