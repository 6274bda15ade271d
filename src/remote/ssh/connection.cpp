#include "remote/ssh/connection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>

#include "core/secret.hpp"
#include "remote/ssh/libssh_init.hpp"
#include "remote/ssh/ssh_actor.hpp"

namespace k5 {

namespace {

int clamp_int(std::uint32_t v) { return v > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

SshHostKey describe_key(ssh_key key) {
    const char* type = ssh_key_type_to_char(ssh_key_type(key));
    char* b64 = nullptr;
    if (!type || ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK || !b64)
        throw SshFailure("the server's host key cannot be read");
    std::string base64 = b64;
    ssh_string_free_char(b64);
    return describe_host_key(type, base64);
}

// libssh's default ciphers, AES-GCM first; chacha20-poly1305 comes before AES-CTR because a server without
// GCM (Dropbear) often does AES in software, where CTR with its HMAC costs it about twice as much per byte.
constexpr const char* kCipherOrder =
    "aes256-gcm@openssh.com,aes128-gcm@openssh.com,chacha20-poly1305@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";

// The time since the socket last received data, from the kernel's record of the TCP connection.
std::chrono::milliseconds tcp_quiet_for(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

void set_option(ssh_session s, ssh_options_e opt, const void* value) {
    if (ssh_options_set(s, opt, value) != SSH_OK) throw SshFailure(ssh_get_error(s));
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
        // New keys come after the data limits of RFC 4344 (libssh's own, as OpenSSH's client has them) and
        // never by time, besides those a transfer asks for (renew_keys). libssh ends the connection on
        // channel data that arrives inside a key exchange, which some servers send although the protocol
        // forbids it; AES's 16-byte blocks make that exchange come every 64 GiB rather than every GiB
        // (chacha20-poly1305 is counted as 8-byte blocks). Only servers without GCM get chacha20-poly1305,
        // and Dropbear, the usual one, renews keys every GiB itself whatever the cipher.
        set_option(s, SSH_OPTIONS_CIPHERS_C_S, kCipherOrder);
        set_option(s, SSH_OPTIONS_CIPHERS_S_C, kCipherOrder);
        // No known_hosts file for libssh: the verifier reads them, and the caller orders the key types.
        set_option(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        set_option(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
        if (!options.host_key_algorithms.empty())
            set_option(s, SSH_OPTIONS_HOSTKEYS, options.host_key_algorithms.c_str());
        ssh_set_blocking(s, 0);
        SshActor::KeepAlive keep_alive{std::chrono::seconds(options.keep_alive_interval), std::move(options.quiet_for)};
        if (options.keep_alive_interval > 0 && !keep_alive.quiet_for)
            keep_alive.quiet_for = [fd] { return tcp_quiet_for(fd); };
        actor = std::make_unique<SshActor>(s, fd, options.timeouts, std::move(keep_alive));
    } catch (...) {
        ssh_free(s);  // the socket stays ours and closes with `socket`
        throw;
    }
    socket.release();  // from here the owner thread closes it
    auto conn = std::make_shared<SshConnection>(std::move(actor), options.renew_keys_after);
    conn->transport_ = std::move(options.transport);
    SshActor& a = *conn->actor_;
    SshHostKey shown = a.call<SshHostKey>(
        "the SSH handshake", options.timeouts.handshake, [](SshActor& a) -> std::optional<SshHostKey> {
            a.mark_connect_started();
            int rc = ssh_connect(a.session());
            a.add_session_to_event();
            if (rc == SSH_AGAIN) return std::nullopt;
            if (rc != SSH_OK) throw SshFailure(ssh_get_error(a.session()));
            ssh_key key = nullptr;
            if (ssh_get_server_publickey(a.session(), &key) != SSH_OK || !key)
                throw SshFailure(ssh_get_error(a.session()));
            std::unique_ptr<ssh_key_struct, void (*)(ssh_key)> owned(key, ssh_key_free);
            return describe_key(key);
        });
    if (options.verify_host_key) {
        if (auto refusal = options.verify_host_key(shown)) {
            a.post([reason = *refusal](SshActor& actor) { actor.request_stop(reason); });
            throw SshFailure(*refusal);
        }
    }
    return conn;
}

SshConnection::SshConnection(std::unique_ptr<SshActor> actor, KeyRenewalLimits renewal)
    : actor_(std::move(actor)), renewal_(renewal) {}
SshConnection::~SshConnection() = default;

namespace {

// A server that keeps asking is not answered for ever, nor shown more questions than a person answers.
constexpr int kMaxPromptRounds = 32;
constexpr int kMaxPrompts = 32;
const std::string kTooManyPrompts =
    "the server asked more than " + std::to_string(kMaxPrompts) + " questions in one round";

std::vector<std::string> method_names(int mask) {
    std::vector<std::string> names;
    if (mask & SSH_AUTH_METHOD_PUBLICKEY) names.emplace_back("publickey");
    if (mask & SSH_AUTH_METHOD_PASSWORD) names.emplace_back("password");
    if (mask & SSH_AUTH_METHOD_INTERACTIVE) names.emplace_back("keyboard-interactive");
    return names;
}

// A method the server took: the login is complete, or it asks for one of `next` as well. Thrown as
// SshAuthPartial on the caller's side, since the actor hands back a plain SshFailure.
struct Taken {
    bool partial = false;
    std::vector<std::string> next;
    void check(const char* method) && {
        if (partial) throw SshAuthPartial(method, std::move(next));
    }
};

// What an attempt's answer means: nullopt to try again; a refusal throws.
std::optional<Taken> settle(SshActor& a, int rc, const char* method) {
    if (rc == SSH_AUTH_AGAIN) return std::nullopt;
    if (rc == SSH_AUTH_SUCCESS) {
        a.mark_authenticated();
        return Taken{};
    }
    if (rc == SSH_AUTH_ERROR) throw SshFailure(ssh_get_error(a.session()));
    if (rc == SSH_AUTH_PARTIAL) return Taken{true, method_names(ssh_userauth_list(a.session(), nullptr))};
    throw SshFailure(std::string("Permission denied (") + method + ")");
}

// Authenticates as `user` by `method`, calling `attempt` again while libssh answers SSH_AUTH_AGAIN.
void authenticate(SshActor& actor, const std::string& user, const char* method,
                  std::function<int(ssh_session)> attempt) {
    if (user.empty()) throw SshFailure("no user name to log in as");
    actor
        .call<Taken>("authentication", actor.timeouts().auth,
                     [user, method, attempt, started = false](SshActor& a) mutable -> std::optional<Taken> {
                         if (!started) {
                             set_option(a.session(), SSH_OPTIONS_USER, user.c_str());
                             started = true;
                         }
                         return settle(a, attempt(a.session()), method);
                     })
        .check(method);
}

SshPromptRound read_round(ssh_session s) {
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    SshPromptRound round{text(ssh_userauth_kbdint_getname(s)), text(ssh_userauth_kbdint_getinstruction(s)), {}};
    int n = ssh_userauth_kbdint_getnprompts(s);
    if (n > kMaxPrompts) throw SshFailure(kTooManyPrompts);
    for (int i = 0; i < n; ++i) {
        char echo = 0;
        const char* prompt = ssh_userauth_kbdint_getprompt(s, static_cast<unsigned>(i), &echo);
        round.prompts.push_back({text(prompt), echo != 0});
    }
    return round;
}

// One step of a keyboard-interactive login: the next round of questions, or none once the method is taken.
struct KeyboardStep {
    std::optional<SshPromptRound> asked;
    Taken taken;
};

}  // namespace

void SshConnection::authenticate_password(const std::string& user, std::string_view password) {
    // Shared by the attempt's copies on the actor, and wiped when the last of them goes.
    auto secret = std::make_shared<const SecretText>(password);
    authenticate(*actor_, user, "password",
                 [secret](ssh_session s) { return ssh_userauth_password(s, nullptr, secret->c_str()); });
}

void SshConnection::authenticate_key(const std::string& user, const SshKey& key) {
    ssh_key k = key.get();  // the caller keeps the key until the answer
    authenticate(*actor_, user, "publickey", [k](ssh_session s) { return ssh_userauth_publickey(s, nullptr, k); });
}

std::string SshConnection::login_banner() {
    return actor_->call<std::string>("reading the login banner", actor_->timeouts().request,
                                     [](SshActor& a) -> std::optional<std::string> {
                                         char* text = ssh_get_issue_banner(a.session());
                                         if (!text) return std::string();
                                         std::string banner(text, ::strnlen(text, kMaxBannerBytes));
                                         ssh_string_free_char(text);
                                         return banner;
                                     });
}

void SshConnection::authenticate_agent(const std::string& user) {
    authenticate(*actor_, user, "publickey", [](ssh_session s) { return ssh_userauth_agent(s, nullptr); });
}

void SshConnection::authenticate_keyboard(const std::string& user, const SshPromptResponder& respond) {
    if (user.empty()) throw SshFailure("no user name to log in as");
    std::shared_ptr<const std::vector<SecretText>> answers;  // the last round's, sent with the next step
    for (int round = 0;; ++round) {
        if (round > kMaxPromptRounds)
            throw SshFailure("the server asked more than " + std::to_string(kMaxPromptRounds) + " rounds of questions");
        KeyboardStep step = actor_->call<KeyboardStep>(
            "authentication", actor_->timeouts().auth,
            [user, answers, started = false](SshActor& a) mutable -> std::optional<KeyboardStep> {
                if (!started) {
                    set_option(a.session(), SSH_OPTIONS_USER, user.c_str());
                    for (std::size_t i = 0; answers && i < answers->size(); ++i)
                        if (ssh_userauth_kbdint_setanswer(a.session(), static_cast<unsigned>(i),
                                                          (*answers)[i].c_str()) != SSH_OK)
                            throw SshFailure(ssh_get_error(a.session()));
                    started = true;
                }
                int rc = ssh_userauth_kbdint(a.session(), nullptr, nullptr);
                if (rc == SSH_AUTH_INFO) return KeyboardStep{read_round(a.session()), {}};
                // libssh drops a round of more questions than its own limit and waits on for ever; its error
                // names the prompts (an error of the handshake may still be there, so the code alone says nothing).
                if (rc == SSH_AUTH_AGAIN &&
                    std::string_view(ssh_get_error(a.session())).find("prompts") != std::string::npos)
                    throw SshFailure(kTooManyPrompts);
                auto taken = settle(a, rc, "keyboard-interactive");
                if (!taken) return std::nullopt;
                return KeyboardStep{std::nullopt, std::move(*taken)};
            });
        if (!step.asked) return std::move(step.taken).check("keyboard-interactive");
        std::vector<SecretText> given;
        if (!step.asked->prompts.empty()) {  // a round of no questions (a notice) is answered by sending none
            auto answered = respond(*step.asked);
            if (!answered) throw SshFailure("the login was cancelled");
            if (answered->size() != step.asked->prompts.size())
                throw SshFailure("the answers do not match the server's questions");
            given = std::move(*answered);
        }
        answers = std::make_shared<const std::vector<SecretText>>(std::move(given));
    }
}

std::vector<std::string> SshConnection::auth_methods() {
    return actor_->call<std::vector<std::string>>("reading the login methods", actor_->timeouts().request,
                                                  [](SshActor& a) -> std::optional<std::vector<std::string>> {
                                                      return method_names(ssh_userauth_list(a.session(), nullptr));
                                                  });
}

namespace {

using Opened = std::pair<std::uint32_t, std::shared_ptr<ChannelInbox>>;

constexpr int kOpenTries = 3;

// Opens a channel with `open` (called again until libssh stops answering SSH_AGAIN), once the closes still due
// have come (see SshActor::free_channel). Dropbear may still close a new channel in the same breath as it
// confirms it; a channel opened again then gets through.
Opened open_channel(SshActor& actor, const std::string& what, std::function<int(ssh_channel)> open) {
    auto id = std::make_shared<std::optional<std::uint32_t>>();
    return actor.call<Opened>(
        what, actor.timeouts().request,
        [id, open, tries = 0,
         wait_until = std::optional<SshActor::Clock::time_point>()](SshActor& a) mutable -> std::optional<Opened> {
            if (!wait_until) wait_until = SshActor::Clock::now() + SshActor::kCloseWait;
            for (;;) {
                if (!*id && SshActor::Clock::now() < *wait_until && a.closes_pending()) return std::nullopt;
                if (!*id) *id = a.add_channel().id;
                SshActor::Channel* c = a.find(**id);
                int rc = open(c->ch);
                if (rc == SSH_AGAIN) return std::nullopt;
                if (rc == SSH_OK) {
                    c->open = true;
                    return Opened{c->id, c->inbox};
                }
                if (!c->closed_by_server) throw SshFailure(ssh_get_error(a.session()));
                if (++tries == kOpenTries) throw SshFailure("the server closed the channel as it opened it");
                a.free_channel(**id);
                id->reset();
            }
        },
        [id](SshActor& a) {
            if (*id) a.free_channel(**id);
        });
}

// Sends a channel request and waits for its answer; one request at a time per channel, as libssh needs.
bool channel_request(SshActor& actor, std::uint32_t id, const std::string& what, std::function<int(ssh_channel)> send) {
    return actor.call<bool>(
        what, actor.timeouts().request, [id, send, started = false](SshActor& a) mutable -> std::optional<bool> {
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
            if (ssh_get_status(a.session()) & (SSH_CLOSED | SSH_CLOSED_ERROR) || !ssh_channel_is_open(c->ch))
                throw SshFailure(ssh_get_error(a.session()));
            return false;  // refused by the server
        });
}

}  // namespace

std::unique_ptr<SshChannel> SshConnection::open_session() {
    auto [id, inbox] =
        open_channel(*actor_, "opening the channel", [](ssh_channel ch) { return ssh_channel_open_session(ch); });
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

bool SshConnection::send_data(std::uint32_t channel_id, std::vector<std::uint8_t> bytes, bool give_back) {
    return actor_->post([channel_id, bytes = std::move(bytes), give_back](SshActor& a) mutable {
        a.queue_out(channel_id, {OutItem::Kind::Data, std::move(bytes), 0, false, give_back});
    });
}

namespace {
constexpr const char* kDisconnected = "the connection was disconnected";
}

bool SshConnection::renew_keys() {
    try {
        actor_->call<bool>("the key renewal", std::chrono::seconds(5), [](SshActor& a) -> std::optional<bool> {
            // libssh has no call for it: a time limit already passed makes the next packet start the exchange,
            // and taking the limit away at once keeps it from starting another.
            std::uint32_t now = 1, never = 0;
            ssh_options_set(a.session(), SSH_OPTIONS_REKEY_TIME, &now);
            int rc = ssh_send_ignore(a.session(), "");
            ssh_options_set(a.session(), SSH_OPTIONS_REKEY_TIME, &never);
            if (rc != SSH_OK) throw SshFailure(ssh_get_error(a.session()));
            return true;
        });
    } catch (const SshFailure&) {
        return false;  // the stream's next request names why the connection ended
    }
    renewal_.renewed();
    return true;
}

void SshConnection::disconnect() {
    actor_->post([](SshActor& a) { a.request_stop(kDisconnected); });
}

bool SshConnection::is_closed() const { return actor_->ended(); }

std::string SshConnection::end_reason() const {
    std::string why = actor_->end_reason();
    return why == kDisconnected ? std::string() : why;
}

SshChannel::SshChannel(std::shared_ptr<SshConnection> conn, std::uint32_t id, std::shared_ptr<ChannelInbox> inbox)
    : conn_(std::move(conn)), id_(id), inbox_(std::move(inbox)) {}

SshChannel::~SshChannel() {
    inbox_->discard();  // a peer that never closes must not keep what it sent after we stopped reading
    std::uint32_t id = id_;
    conn_->actor_->post([id](SshActor& a) { a.queue_out(id, {OutItem::Kind::Close, {}, 0}); });
}

bool SshChannel::request_pty(const std::string& term, std::uint32_t cols, std::uint32_t rows) {
    return channel_request(*conn_->actor_, id_, "the pseudo-terminal request", [=](ssh_channel ch) {
        return ssh_channel_request_pty_size(ch, term.c_str(), clamp_int(cols), clamp_int(rows));
    });
}

bool SshChannel::request_shell() {
    return channel_request(*conn_->actor_, id_, "the shell request",
                           [](ssh_channel ch) { return ssh_channel_request_shell(ch); });
}

bool SshChannel::request_exec(const std::string& command) {
    return channel_request(*conn_->actor_, id_, "the exec request",
                           [=](ssh_channel ch) { return ssh_channel_request_exec(ch, command.c_str()); });
}

bool SshChannel::request_subsystem(const std::string& name) {
    return channel_request(*conn_->actor_, id_, "the subsystem request",
                           [=](ssh_channel ch) { return ssh_channel_request_subsystem(ch, name.c_str()); });
}

bool SshChannel::request_agent_forwarding(const std::string& agent_socket) {
    SshActor* actor = conn_->actor_.get();
    return channel_request(*actor, id_, "the agent forwarding request", [actor, agent_socket](ssh_channel ch) {
        actor->forward_agent(agent_socket);  // before the request, so the server's first channel finds it
        return ssh_channel_request_auth_agent(ch);
    });
}

bool SshChannel::request_x11_forwarding(X11Access access) {
    SshActor* actor = conn_->actor_.get();
    const std::string fake = cookie_hex(access.cookie.fake);
    const int screen = static_cast<int>(access.display.screen);
    return channel_request(*actor, id_, "the X11 forwarding request",
                           [actor, access = std::move(access), fake, screen](ssh_channel ch) mutable {
                               if (!access.cookie.real.empty()) actor->forward_x11(std::move(access));
                               return ssh_channel_request_x11(ch, 0, "MIT-MAGIC-COOKIE-1", fake.c_str(), screen);
                           });
}

void SshChannel::window_change(std::uint32_t cols, std::uint32_t rows) {
    if (!channel_request(*conn_->actor_, id_, "the window change", [=](ssh_channel ch) {
            return ssh_channel_change_pty_size(ch, clamp_int(cols), clamp_int(rows));
        }))
        throw SshFailure("the channel is closed");
}

bool SshChannel::post_paced(std::vector<std::uint8_t> bytes) {
    std::uint32_t id = id_;
    return conn_->actor_->post([id, bytes = std::move(bytes)](SshActor& a) mutable {
        a.queue_out(id, {OutItem::Kind::Data, std::move(bytes), 0, true});
    });
}

bool SshChannel::write_paced(std::vector<std::uint8_t> bytes, std::size_t backlog) {
    if (!inbox_->reserve_unsent(backlog, bytes.size())) return false;
    return post_paced(std::move(bytes));
}

SshChannel::Paced SshChannel::try_write_paced(std::vector<std::uint8_t>& bytes, std::size_t backlog) {
    switch (inbox_->try_reserve_unsent(backlog, bytes.size())) {
        case ChannelInbox::Reserve::Ended:
            return Paced::Closed;
        case ChannelInbox::Reserve::Full:
            return Paced::Full;
        case ChannelInbox::Reserve::Done:
            break;
    }
    return post_paced(std::move(bytes)) ? Paced::Queued : Paced::Closed;
}

void SshChannel::send_eof() {
    std::uint32_t id = id_;
    conn_->actor_->post([id](SshActor& a) { a.queue_out(id, {OutItem::Kind::Eof, {}, 0}); });
}

void SshChannel::read_frames(std::size_t max) {
    std::uint32_t id = id_;
    conn_->actor_->post([id, max](SshActor& a) {
        if (auto* c = a.find(id))
            c->frames = std::make_unique<LengthFrames>(
                max, [inbox = c->inbox](std::size_t need) { return inbox->take_spare(need); });
    });
}

void SshChannel::recycle(std::vector<std::uint8_t>&& bytes) { inbox_->give_back(std::move(bytes)); }

std::vector<std::uint8_t> SshChannel::take_spare(std::size_t need) { return inbox_->take_spare(need); }

void SshChannel::drop_spares() { inbox_->drop_spares(); }

std::optional<SshChannelMessage> SshChannel::try_next() {
    bool resume = false;
    auto m = inbox_->pop(resume);
    if (resume) {
        std::uint32_t id = id_;
        conn_->actor_->post([id](SshActor& a) { a.resume(id); });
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
