#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.hpp"
#include "core/unique_fd.hpp"
#include "remote/ssh/host_key_description.hpp"
#include "remote/ssh/key_renewal.hpp"
#include "remote/ssh/mailbox.hpp"
#include "remote/ssh/private_key.hpp"
#include "remote/ssh/ssh_failure.hpp"
#include "remote/ssh/x11_display.hpp"

namespace k5 {

// A login banner longer than this is cut: it is shown in the terminal and never needs more.
inline constexpr std::size_t kMaxBannerBytes = 64u << 10;

// How long each step of a connection may wait for the server before it fails.
struct SshTimeouts {
    std::chrono::milliseconds tcp_connect{15'000};  // per address tried
    std::chrono::milliseconds handshake{30'000};
    std::chrono::milliseconds auth{30'000};
    std::chrono::milliseconds request{30'000};  // channel opens and channel requests
};

// Answers the host-key question: nullopt accepts the key, a text refuses it and becomes the failure's detail.
// Called on the thread that called establish(), never on the connection's owner thread: it may wait for the
// user while the connection stays open and the server waits.
using HostKeyVerifier = std::function<std::optional<std::string>(const SshHostKey&)>;

// How long the server has sent nothing.
using QuietFor = std::function<std::chrono::milliseconds()>;

struct SshConnectOptions {
    HostKeyVerifier verify_host_key;
    // The host key algorithms to offer, in order ("ssh-ed25519,rsa-sha2-512,..."); empty: libssh's own.
    std::string host_key_algorithms;
    SshTimeouts timeouts;
    // Seconds of silence from the server after which a keep-alive is sent; 0: none. A server silent for
    // three intervals is taken for gone and the connection ends.
    std::uint32_t keep_alive_interval = 0;
    // Where that silence is measured; by default the TCP socket's own record of received data.
    QuietFor quiet_for;
    // Kept as long as the connection lives: what carries it when the socket is not a plain TCP connection.
    std::shared_ptr<void> transport;
    // When a download pauses to ask for new keys itself (see key_renewal.hpp).
    KeyRenewalLimits renew_keys_after;
};

// One message of a channel, in arrival order.
struct SshChannelMessage {
    enum class Kind { Data, ExtendedData, ExitStatus, ExitSignal, Eof, Close };
    Kind kind = Kind::Data;
    std::vector<std::uint8_t> bytes;  // Data, ExtendedData; ExitSignal: its name without "SIG" ("KILL")
    int exit_status = 0;              // ExitStatus
};

// The server took a method but asks for another before the login is complete (its
// "AuthenticationMethods"). what() keeps the refusal's form: "Permission denied (method): the server asks
// for more".
class SshAuthPartial : public SshFailure {
public:
    SshAuthPartial(const std::string& method, std::vector<std::string> next)
        : SshFailure("Permission denied (" + method + "): the server asks for more"), next_(std::move(next)) {}
    // What the server will take next: "publickey", "password", "keyboard-interactive".
    const std::vector<std::string>& next() const { return next_; }

private:
    std::vector<std::string> next_;
};

// One round of a keyboard-interactive login: the server's questions, each shown as typed (echo) or hidden.
struct SshPromptRound {
    struct Prompt {
        std::string text;
        bool echo = false;
    };
    std::string name;
    std::string instruction;
    std::vector<Prompt> prompts;
};
// Answers a round, one answer per prompt in order; nullopt gives the login up. Called on the thread that
// authenticates, never on the connection's own, so it may wait for a person.
using SshPromptResponder = std::function<std::optional<std::vector<SecretText>>(const SshPromptRound&)>;

class SshActor;
class SshChannel;
struct ChannelInbox;

// A live SSH connection. One owner thread holds the libssh session (non-blocking, driven by an ssh_event);
// every method here is a request to that thread, and nothing else touches the session. Shared by whoever
// uses the connection (the session map, channels); the connection ends when the last holder lets go, on
// disconnect(), or when the server or the network ends it.
class SshConnection : public std::enable_shared_from_this<SshConnection> {
public:
    // Runs the SSH handshake on a connected socket and has the host key verified; no credential is sent
    // before the key is accepted. Throws SshFailure with libssh's or the verifier's text.
    static std::shared_ptr<SshConnection> establish(UniqueFd socket, SshConnectOptions options);
    ~SshConnection();
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    // Throw SshFailure: "Permission denied (...)" when the server refuses, else the exchange's error.
    void authenticate_password(const std::string& user, std::string_view password);
    void authenticate_key(const std::string& user, const SshKey& key);
    // Tries each key of the user's SSH agent ($SSH_AUTH_SOCK) in turn.
    void authenticate_agent(const std::string& user);
    // Keyboard-interactive, over as many rounds as the server asks; `respond` answers each. Throws
    // SshFailure "the login was cancelled" when it gives up.
    void authenticate_keyboard(const std::string& user, const SshPromptResponder& respond);
    // The methods the server still takes, as SshAuthPartial::next() names them; asks nothing new of it.
    std::vector<std::string> auth_methods();

    // The login banner the server sent while we authenticated (empty when none), at most kMaxBannerBytes.
    std::string login_banner();

    // Throw SshFailure when the server refuses the channel or the request cannot be delivered.
    std::unique_ptr<SshChannel> open_session();
    std::unique_ptr<SshChannel> open_direct_tcpip(const std::string& host, std::uint16_t port,
                                                  const std::string& originator, std::uint16_t originator_port);

    // Queues data for a channel of this connection by id. Never waits for the server: data that meets a full
    // window is kept and sent as the window opens. False when the connection has ended.
    // With `give_back`, the buffer goes to the channel's spares once sent (SshChannel::write_and_give_back).
    bool send_data(std::uint32_t channel_id, std::vector<std::uint8_t> bytes, bool give_back = false);
    // For a stream that can pause: counts `received` bytes; true once it should let what is on its way arrive,
    // then call renew_keys().
    bool renewal_due(std::uint64_t received) { return renewal_.due_after(received); }
    // Starts a key re-exchange now; channel data sent meanwhile waits for the new keys. Only when nothing is
    // on its way from the server. False when the connection has ended.
    bool renew_keys();
    // Sends the disconnect message (reason 11, by application) and ends the connection. Does not wait.
    void disconnect();
    bool is_closed() const;
    // Why the connection ended without our disconnect() ("the connection has ended: ..."); empty while it
    // lives or once we ended it.
    std::string end_reason() const;

    SshConnection(std::unique_ptr<SshActor> actor, KeyRenewalLimits renewal);  // use establish()

private:
    friend class SshChannel;
    std::shared_ptr<void> transport_;  // outlives the actor, which must stop using the socket first
    std::unique_ptr<SshActor> actor_;
    KeyRenewal renewal_;
};

// A channel of a connection. Messages arrive in a queue of the channel's own (read with try_next/next);
// requests go to the connection's owner thread. Dropping it closes the channel once queued data is sent.
class SshChannel {
public:
    SshChannel(std::shared_ptr<SshConnection> conn, std::uint32_t id, std::shared_ptr<ChannelInbox> inbox);
    ~SshChannel();
    SshChannel(const SshChannel&) = delete;
    SshChannel& operator=(const SshChannel&) = delete;

    std::uint32_t id() const { return id_; }
    const std::shared_ptr<SshConnection>& connection() const { return conn_; }

    // Channel requests. True: accepted; false: refused by the server.
    // Throw SshFailure when the request cannot be handed to the connection or gets no answer in time.
    bool request_pty(const std::string& term, std::uint32_t cols, std::uint32_t rows);
    bool request_shell();
    bool request_exec(const std::string& command);
    bool request_subsystem(const std::string& name);
    // Lends the user's SSH agent (its socket at `agent_socket`) to what runs on this channel: from now on
    // the connection relays the server's agent channels to it. OpenSSH's request has no answer, so true
    // means only that it was sent.
    bool request_agent_forwarding(const std::string& agent_socket);
    // Lends the local X display to the X11 clients run on this channel: the server is given the fake cookie,
    // and from now on its X11 channels reach the display with the real one in its place. False: refused (a
    // server with X11Forwarding off).
    bool request_x11_forwarding(X11Access access);
    // Sent without asking for a reply; throws SshFailure when it cannot be handed to the connection.
    void window_change(std::uint32_t cols, std::uint32_t rows);

    bool write(std::vector<std::uint8_t> bytes) { return conn_->send_data(id_, std::move(bytes)); }
    // write() for bulk data: once sent, the buffer is kept for take_spare(), so the next one is built in memory
    // already in place rather than in fresh pages (drop_spares() frees what is left).
    bool write_and_give_back(std::vector<std::uint8_t> bytes) { return conn_->send_data(id_, std::move(bytes), true); }
    // write() for a producer that must not run ahead of the connection (a relayed byte stream): first waits
    // while more than `backlog` bytes written this way are still unsent. False once the channel has ended.
    bool write_paced(std::vector<std::uint8_t> bytes, std::size_t backlog);
    // write_paced() for a writer on an event loop: never waits. Full leaves `bytes` as they were and
    // notifies signal() once the backlog has room again; Closed once the channel has ended.
    enum class Paced { Queued, Full, Closed };
    Paced try_write_paced(std::vector<std::uint8_t>& bytes, std::size_t backlog);
    void send_eof();
    // From now on Data messages each carry one whole length-prefixed frame (a 32-bit big-endian length, then
    // that many bytes), gathered on the owner thread; from a frame longer than `max` on, bytes come as they
    // arrive. Ask before anything that the server answers is written.
    void read_frames(std::size_t max);
    // Gives back the buffer of a frame the reader is done with: a later frame of about its size is gathered in it
    // rather than in fresh memory. drop_spares() frees those not taken again (a bulk transfer calls it at its end).
    void recycle(std::vector<std::uint8_t>&& bytes);
    // A buffer given back (by recycle() or write_and_give_back()) of at least `need` bytes, its contents as they
    // were; empty when none fits.
    std::vector<std::uint8_t> take_spare(std::size_t need);
    void drop_spares();

    // The next message, if one is waiting.
    std::optional<SshChannelMessage> try_next();
    // Waits for the next message; nullopt once the message stream has ended (channel closed, connection gone).
    std::optional<SshChannelMessage> next();
    // True when no message is waiting and none will come.
    bool ended() const;
    // Notified whenever a message arrives or the stream ends; share it to wait on other mailboxes too.
    const std::shared_ptr<Signal>& signal() const;

private:
    // Hands bytes already counted as unsent to the connection; false once it has ended.
    bool post_paced(std::vector<std::uint8_t> bytes);

    std::shared_ptr<SshConnection> conn_;
    std::uint32_t id_;
    std::shared_ptr<ChannelInbox> inbox_;
};

}  // namespace k5
