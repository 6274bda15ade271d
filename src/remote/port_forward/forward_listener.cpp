/*
 * Binds loopback listening sockets and runs one forward's accept loop on the relay loop. start()
 * wraps an already bound descriptor in an acceptor on the listener's own strand, registers the
 * listener with the loop, and queues the first accept there. Every accept completion, retry pause
 * and close then runs on that strand, so acceptor_ and pause_ are used by one handler at a time.
 * Each accepted client is checked against the forward's open count and the process descriptor
 * budget before on_client_ gets it. stop() and abort() only ask the strand to close, and only a
 * fatal accept error writes failure_, under mu_.
 */
#include "remote/port_forward/forward_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <future>

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>

#include "core/log.hpp"
#include "core/os_error.hpp"

namespace k5 {

namespace {

// How long to wait before retrying an accept that failed with a non-fatal error, so the chain does
// not spin on the same error.
constexpr auto kRetryPause = std::chrono::milliseconds(100);

// Errors of the listening socket itself; anything else concerns one client or a passing shortage.
bool fatal_accept_error(int err) {
    return err == EBADF || err == EINVAL || err == ENOTSOCK || err == EOPNOTSUPP || err == EFAULT;
}

std::string peer_text(const asio::ip::tcp::socket& s) {
    std::error_code ec;
    auto e = s.remote_endpoint(ec);
    if (ec) return "an unknown peer";
    std::string addr = e.address().to_string();
    return (e.address().is_v6() ? "[" + addr + "]" : addr) + ":" + std::to_string(e.port());
}

}  // namespace

UniqueFd listen_on_loopback(std::uint16_t port) {
    // SOCK_CLOEXEC keeps the socket out of child processes; SOCK_NONBLOCK makes it non-blocking
    // from creation.
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) throw StartFailure(os_error_text(errno));
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // as other listeners do: TIME_WAIT only
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Only the loopback address is bound, so only this machine can connect.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw StartFailure(os_error_text(errno));
    if (::listen(fd.get(), SOMAXCONN) != 0) throw StartFailure(os_error_text(errno));
    return fd;
}

std::shared_ptr<ForwardListener> ForwardListener::start(RelayLoop& loop, UniqueFd listening, Options options,
                                                        OnClient on_client) {
    auto listener = std::make_shared<ForwardListener>(loop, std::move(options), std::move(on_client));
    std::error_code ec;
    // The descriptor is released only after a successful assign, so on failure `listening` still
    // owns it.
    listener->acceptor_.assign(asio::ip::tcp::v4(), listening.get(), ec);
    if (ec) throw StartFailure(os_error_text(ec.value()));
    listening.release();  // the acceptor owns it now
    // Registering lets the loop abort this listener when it closes; a refused entry drops the
    // listener with its acceptor.
    if (!loop.enter(listener.get(), listener)) throw StartFailure("the profile is closing");
    // The first accept runs on the strand rather than on this thread; the captured pointer keeps
    // the listener alive until it runs.
    asio::dispatch(listener->strand_, [listener] { listener->accept(); });
    return listener;
}

ForwardListener::ForwardListener(RelayLoop& loop, Options options, OnClient on_client)
    : loop_(loop),
      options_(std::move(options)),
      on_client_(std::move(on_client)),
      strand_(asio::make_strand(*loop.context())),
      acceptor_(strand_),
      pause_(strand_) {}

ForwardListener::~ForwardListener() { loop_.leave(this); }

void ForwardListener::stop() {
    // The promise is shared with the handler, so it stays valid even if stop() returns before the
    // handler runs.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    asio::dispatch(strand_, [self = shared_from_this(), closed] {
        self->close_socket();
        closed->set_value();
    });
    // A loop that closed meanwhile aborted every listener before its threads ended.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready && !loop_.closed()) {
    }
}

void ForwardListener::abort() {
    asio::dispatch(strand_, [self = shared_from_this()] { self->close_socket(); });
}

// Closing the acceptor completes a pending async_accept with an abort, and cancelling pause_ ends
// a retry wait with an error; neither handler queues another accept.
void ForwardListener::close_socket() {
    std::error_code ignored;
    acceptor_.close(ignored);
    pause_.cancel();
}

std::optional<std::string> ForwardListener::failure() const {
    std::lock_guard lock(mu_);
    return failure_;
}

void ForwardListener::accept() {
    // A closed acceptor ends the accept chain: no new accept is queued.
    if (!acceptor_.is_open()) return;
    acceptor_.async_accept(
        asio::make_strand(*loop_.context()),
        asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, asio::ip::tcp::socket client) {
            // A close that lands while the completion is already queued is caught by the is_open
            // check, and the chain ends without a log line.
            if (!self->acceptor_.is_open() || ec == asio::error::operation_aborted) return;
            if (!ec) {
                self->take(std::move(client));
                return self->accept();
            }
            int err = ec.value();
            // EAGAIN and EINTR are retried at once, without a log line or a pause.
            if (err == EAGAIN || err == EINTR) return self->accept();
            log_out("❌ " + self->options_.tag + " Accept error: " + os_error_text(err));
            if (fatal_accept_error(err)) {
                std::lock_guard lock(self->mu_);
                self->failure_ = "Accept error: " + os_error_text(err);
                return;
            }
            // Any other error pauses for kRetryPause and then accepts again; a cancelled wait, as
            // after close_socket, ends the chain.
            self->pause_.expires_after(kRetryPause);
            self->pause_.async_wait([self](std::error_code waited) {
                if (!waited) self->accept();
            });
        }));
}

void ForwardListener::take(asio::ip::tcp::socket client) {
    std::string from = peer_text(client);
    ForwardCounters& counters = *options_.counters;
    // fetch_add reserves the place before the check. With max_clients 256 and 256 already open, it
    // returns 256, so the add is undone and the client is refused. Each refusal path gives the
    // count back; once the client is served, RelaySlot's destructor does.
    if (counters.open.fetch_add(1) >= options_.max_clients) {
        counters.open.fetch_sub(1);
        return refuse(client, from + ": " + std::to_string(options_.max_clients) + " connections already open");
    }
    DescriptorBudget& budget = DescriptorBudget::process();
    if (!budget.take(options_.descriptors_per_client)) {
        counters.open.fetch_sub(1);
        return refuse(client, from + ": the forwards hold all the descriptors they may use");
    }
    // From here the slot holds both the open count and the lease. It is moved into on_client_'s
    // parameter, so if on_client_ throws, the slot is dropped with that parameter.
    RelaySlot slot(options_.counters, DescriptorLease(budget, options_.descriptors_per_client));
    log_out("🔗 " + options_.tag + " New connection from " + from);
    try {
        // This runs on the strand, so the next accept waits until on_client_ returns.
        on_client_(std::move(client), std::move(slot));
    } catch (const std::exception& e) {  // nothing started for it: this client is closed, the next may fare better
        log_out("❌ " + options_.tag + " Cannot serve " + from + ": " + e.what());
    }
}

void ForwardListener::refuse(asio::ip::tcp::socket& client, const std::string& why) {
    // fetch_add returns the old value, so adding 1 gives this refusal's running total for the log.
    std::uint64_t refused = options_.counters->refused.fetch_add(1) + 1;
    std::error_code ignored;
    client.close(ignored);
    log_out("⛔ " + options_.tag + " Connection refused from " + why + " (" + std::to_string(refused) +
            " refused so far)");
}

}  // namespace k5
