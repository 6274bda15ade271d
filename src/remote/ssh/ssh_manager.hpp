#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/event_sink.hpp"
#include "core/secret.hpp"
#include "inventory/server.hpp"
#include "inventory/session_log_settings.hpp"
#include "remote/session_log/session_log.hpp"
#include "remote/ssh/auth_questions.hpp"
#include "remote/ssh/connection.hpp"
#include "remote/ssh/host_key_questions.hpp"
#include "remote/ssh/mailbox.hpp"
#include "remote/ssh/tcp_connect.hpp"
#include "remote/ssh/trusted_host_keys.hpp"
#include "remote/zmodem/zmodem_control.hpp"
#include "terminal/terminal_mirror.hpp"

namespace k5 {

class ServerManager;
class SftpClient;

// A terminal size change for the output task: columns, rows.
struct TerminalSize {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
};

// Shared between a session and its output task; false tells the task to stop.
using KeepAlive = std::shared_ptr<std::atomic<bool>>;

// A live SSH session in the session map.
struct SshSession {
    std::string id;
    std::string server_id;
    std::shared_ptr<SshConnection> handle;
    KeepAlive keep_alive;
    MailboxSender<TerminalSize> resize_tx;
    std::uint32_t channel_id = 0;
    std::shared_ptr<StreamFlow> output;  // the output task's stream to the page
    std::vector<std::string> route;      // the server and its jump hosts, whose key passphrases it used
    std::shared_ptr<TerminalMirror> terminal;
    std::shared_ptr<Signal> output_signal;  // wakes the output task
    std::shared_ptr<SessionLog> log;        // what the terminal received, when the server's sessions are logged
    std::shared_ptr<ZmodemControl> zmodem;  // the terminal's `sz`/`rz` transfer, shared with the output task
};

// What connecting needs of a stored server: where, as whom, and its decrypted credentials.
struct SshLogin {
    std::string server_id;
    std::string name;  // for error texts about a jump host
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    AuthType auth = AuthType::Password;
    std::optional<SecretText> password;
    std::optional<SecretText> private_key;
    std::string key_file;  // KeyFile
    std::optional<SecretText> key_passphrase;
    std::uint32_t keep_alive_interval = 0;      // seconds; 0: none
    bool agent_forwarding = false;              // the terminal's shell may use the user's SSH agent
    X11Mode x11 = X11Mode::Off;                 // the terminal's X11 clients may show windows here
    std::shared_ptr<const SshLogin> jump;       // reached through this server's connection
    std::optional<SessionLogSetting> log;       // the terminal's log (the server's own settings, else the default)
    std::shared_ptr<SessionLog> continued_log;  // a replaced session's log, written on instead of a new one
    // A replaced session's terminal: what it showed stays above the new session's output.
    std::shared_ptr<const TerminalMirror> continued_terminal;
};

// A host the inventory does not hold (quick connect): it logs in with the key file when one is named, else
// the password when one is given, else the user's SSH agent. A jump host must be a saved server.
struct UnsavedHost {
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    std::optional<SecretText> password;
    std::optional<std::string> key_file;
    std::optional<std::string> jump_server_id;
    bool agent_forwarding = false;
    X11Mode x11_forwarding = X11Mode::Off;
};

struct SshSettings {
    std::filesystem::path known_hosts_file;  // the app's one record of host keys
    // The user's OpenSSH known_hosts (~/.ssh/known_hosts), read for hosts the app has no record of; empty: none.
    std::filesystem::path openssh_known_hosts_file;
    std::function<void(const TrustedHostKey&)> host_key_trusted;  // see HostKeyFiles::trusted
    HostResolver resolver = resolve_host;
    SshTimeouts timeouts;
    // How long a host key question waits for the user before the key counts as declined.
    std::chrono::milliseconds host_key_question_limit = HostKeyQuestions::kDefaultLimit;
};

// What a session's cached SFTP client is for: listings keep a client of their own, so a folder listed while a
// transfer runs never waits for that transfer (a client runs one operation at a time).
enum class SftpUse { Operations, Listings };

// One per active profile: opens SSH connections with a terminal and keeps the live ones by session id.
// Lock order: `sessions` before `sftp_sessions_`.
class SSHManager {
public:
    SSHManager(std::shared_ptr<ServerManager> server_manager, SshSettings settings);
    // Ends every session and waits for their output tasks.
    ~SSHManager();
    SSHManager(const SSHManager&) = delete;
    SSHManager& operator=(const SSHManager&) = delete;

    // Reads the stored server and its credentials, then connect_login(). Answers the new session id.
    // `continue_log_of`: a session this one replaces (a reconnect); its log, if it has one, goes on, and its
    // terminal's lines stay above the new session's, under a separator line.
    // `logging` Off: a session for files only (a file pane, a compare, a copy), never logged, whatever the
    // settings say: only what a user sees in a terminal goes to a log.
    enum class Logging { AsSet, Off };
    std::string connect(const std::string& server_id, EventSink& events,
                        const std::optional<std::string>& directory = std::nullopt,
                        const std::optional<std::string>& continue_log_of = std::nullopt,
                        Logging logging = Logging::AsSet);
    // Connects, authenticates, opens the terminal channel and registers the session; answers its id.
    // With a `directory`, the terminal's shell starts in it (see shell_in_directory_command): nothing is
    // typed into the terminal for it.
    // `events` must outlive this manager (the output task emits to it until the manager ends it).
    std::string connect_login(const SshLogin& login, EventSink& events,
                              const std::optional<std::string>& directory = std::nullopt);
    // Makes `login` go on from the session it replaces (a reconnect): its log, and what its terminal showed.
    // An unknown session: nothing to go on from.
    void continue_from(SshLogin& login, const std::string& replaced_session_id);
    // The login for a host that is not saved; AppError InvalidInput for an unusable host or user name,
    // NotFound for a jump host that is not saved.
    SshLogin unsaved_login(const UnsavedHost& target);
    // A connection to the stored server for work that opens channels of its own (queued transfers): a live
    // session's connection to it, else a new one without a terminal, held only by the caller. The same
    // errors as connect(); AppError Authentication "No active profile" once the manager is closed.
    std::shared_ptr<SshConnection> server_connection(const std::string& server_id, EventSink& events);
    // The saved server a live session is connected to; none for an unknown session or a quick connect.
    std::optional<std::string> server_of(const std::string& session_id);
    // A connection of its own to a saved server (through its jump hosts, with its credentials), for work
    // that needs no terminal: the caller holds it and ends it; it is not in the session map. Throws as
    // connect() does.
    std::shared_ptr<SshConnection> open_server_connection(const std::string& server_id, EventSink& events);
    // Why connecting to the saved server (or a jump host on its way) would stop before reaching it, without a
    // question to the user: credentials that cannot be read, a private key not saved, a key file that cannot be
    // read or needs a passphrase not given (a password not saved is asked for). Empty when nothing is in the way.
    std::string login_obstacle(const std::string& server_id);
    // Input while a ZMODEM transfer runs in the terminal is dropped: the channel's bytes are the protocol's.
    void send_input(const std::string& session_id, std::vector<std::uint8_t> data);
    // The page's answer to a transfer's question (where to save, which file to send; none declines), and its
    // cancel. AppError NotFound for an unknown session, or when no transfer waits for it.
    void answer_zmodem(const std::string& session_id, std::optional<std::filesystem::path> path);
    void cancel_zmodem(const std::string& session_id);
    // The file the session is logged to; none when it is not logged. NotFound for an unknown session.
    std::optional<std::filesystem::path> log_path(const std::string& session_id);
    // The session's log; none for a session that is not logged or not known.
    std::shared_ptr<SessionLog> log_of(const std::string& session_id);
    void resize_terminal(const std::string& session_id, std::uint32_t cols, std::uint32_t rows);
    // Whether the page shows the session's terminal: a hidden one's output is kept in the core only, and
    // showing it again sends its replay first. AppError NotFound when there is no such session.
    void set_terminal_visible(const std::string& session_id, bool visible);
    void disconnect(const std::string& session_id);
    // The connection of a live session, for the channels other subsystems open on it; AppError NotFound
    // "SSH session not found: {id}" when there is none.
    std::shared_ptr<SshConnection> connection(const std::string& session_id);
    // For the profile going away: ends every session; later connects are refused.
    void disconnect_all();
    // disconnect_all(), then waits for the sessions' output tasks to end.
    void close();

    // The session's cached SFTP client for `use`, opened and cached on first use. A cached client outlives its
    // session's disconnect: its requests then fail with the engine's closed-session text. Throws AppError
    // NotFound "SSH session not found: {}" (no session and no cached client) or SftpClient::open's errors.
    std::shared_ptr<SftpClient> cached_sftp_client(const std::string& session_id, SftpUse use = SftpUse::Operations);

    // Takes `client` out of the cache when it is still the one kept there, so the next use opens another.
    void forget_sftp_client(const std::string& session_id, SftpUse use, const std::shared_ptr<SftpClient>& client);

    // A key file's passphrase, given by the user for this login only: kept in memory, never written, until
    // the last session through that server closes (or the profile goes away). Checked against the key file
    // first: AppError SSH when it does not open it.
    void give_key_passphrase(const std::string& server_id, const SecretText& passphrase);
    // The person's answers to a login's question ("ssh-auth-prompt"); nullopt declines it. `remember`, where
    // the question offered it, saves the password given once the login goes through. False when no question
    // of that id waits any more.
    bool answer_auth_prompt(const std::string& prompt_id, std::optional<std::vector<SecretText>> answers,
                            bool remember = false);

    // The user's answer to a host key question a connect asked through its events ("ssh-host-key-question").
    // False when no question of that id waits any more.
    bool answer_host_key(const std::string& question_id, bool trust);

    struct Sessions {
        std::shared_mutex lock;
        std::map<std::string, SshSession> map;
    } sessions;

private:
    void join_output_tasks();
    // Forgets the given passphrases of `route` that no session left in `sessions` uses; `sessions.lock` held.
    void forget_unused_passphrases(const std::vector<std::string>& route);

    // Neither lock is held while a client is being opened (a network wait of up to twice the reply
    // time-out), so connecting and disconnecting never wait for it.
    struct SftpSessions {
        std::shared_mutex lock;
        std::map<std::pair<std::string, SftpUse>, std::shared_ptr<SftpClient>> map;
    } sftp_sessions_;

    // The stored server with its credentials, and its jump hosts in turn.
    SshLogin load_login(const std::string& server_id, std::vector<std::string>& seen);
    // Connects (through the jump hosts, if any) and authenticates; `hop` says the server is a jump host on
    // the way. Host keys never seen and questions the server asks that the saved credentials do not answer
    // go to the page through `events`.
    std::shared_ptr<SshConnection> open_connection(const SshLogin& login, EventSink& events, bool hop = false);
    // The socket the login's SSH session runs on: a TCP connection, or a channel through its jump host (whose
    // own connection is opened first, and whose relay `options` then take as the transport).
    UniqueFd open_socket(const SshLogin& login, EventSink& events, SshConnectOptions& options);
    // Authenticates on `conn` by the login's method, then with what more the server asks for. A password
    // that is not saved is asked for in the window (see login_asking_password).
    void log_in(SshConnection& conn, const SshLogin& login, EventSink& events);
    // Saves a password the person asked to be remembered; a failure is logged, the login goes on.
    void keep_password(const SshLogin& login, const SecretText& password);
    SshKey key_file_key(const SshLogin& login);
    void start_output_task(std::unique_ptr<SshChannel> channel, const std::string& id, EventSink& events,
                           std::shared_ptr<StreamFlow> output, std::shared_ptr<TerminalMirror> terminal,
                           KeepAlive keep_alive, MailboxReceiver<TerminalSize> resize_rx,
                           std::shared_ptr<SessionLog> log, std::shared_ptr<ZmodemControl> zmodem);
    std::shared_ptr<ZmodemControl> zmodem_of(const std::string& session_id);

    std::shared_ptr<ServerManager> server_manager_;
    SshSettings settings_;
    AuthQuestions auth_questions_;
    HostKeyQuestions host_key_questions_;
    bool closed_ = false;  // under sessions.lock

    std::mutex passphrases_lock_;
    std::map<std::string, SecretText> passphrases_;  // server id -> key file passphrase given this login

    struct OutputTask {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex tasks_lock_;
    std::vector<OutputTask> tasks_;
};

}  // namespace k5
