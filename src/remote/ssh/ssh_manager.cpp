/*
 * Turns a saved server, with its chain of jump hosts, or an unsaved host into an SshLogin, then
 * connects hop by hop and authenticates. It then opens a shell channel whose output a thread of
 * its own feeds to the page and to a terminal mirror. Live sessions sit in `sessions.map` under
 * `sessions.lock`, and every later call (input, resize, ZMODEM, disconnect, SFTP) finds them by
 * session id. Passphrases given in this run, output threads and SFTP clients are kept alongside
 * under their own locks. `close()` stops pending prompts, then disconnects every session, then
 * joins the output threads, and `closed_` makes any connect still under way refuse to store its
 * session.
 */
#include "remote/ssh/ssh_manager.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <system_error>
#include <vector>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/os_error.hpp"
#include "core/user_ssh_files.hpp"
#include "inventory/server_manager.hpp"
#include "remote/sftp/sftp_client.hpp"
#include "remote/ssh/host_trust.hpp"
#include "remote/ssh/jump_relay.hpp"
#include "remote/ssh/keyboard_login.hpp"
#include "remote/ssh/output_reader.hpp"
#include "remote/ssh/private_key.hpp"
#include "remote/ssh/ssh_agent.hpp"
#include "remote/ssh/start_directory.hpp"

namespace k5 {

namespace {

const char* const kTag = "[SSHManager::connect] ";
// The size a terminal starts at, until the page sends its own.
constexpr int kTerminalCols = 120, kTerminalRows = 30;

void log_connect(const std::string& emoji, const std::string& text) { log_out(emoji + " " + kTag + text); }

// One step of connecting: its failure is logged as "<logged>: <detail>" and answered as the SSH error
// "<answered>: <detail>".
template <class Step>
auto connect_step(const std::string& logged, const std::string& answered, Step&& step) {
    // Only SshFailure is logged and reworded here; an AppError thrown inside the step passes
    // through unchanged, and the step's result is returned as it is.
    try {
        return step();
    } catch (const SshFailure& e) {
        log_connect("❌", logged + ": " + e.what());
        throw AppError::ssh(answered + ": " + e.what());
    }
}

// X11 forwarding asked for but not possible is said in the terminal (the answer), and the session goes on
// without it.
std::string lend_x11_display(SshChannel& channel, X11Mode mode) {
    // Returns empty when the server accepted, and otherwise the notice to show. Lacking local X11
    // access does not stop the connect, but a request that cannot be delivered throws through
    // connect_step and does.
    const std::string off = "X11 forwarding is off for this session: ";
    std::optional<X11Access> access;
    try {
        access = x11_access(mode == X11Mode::Trusted ? X11Trust::Trusted : X11Trust::Untrusted);
    } catch (const SshFailure& e) {
        log_connect("⚠️ ", off + e.what());
        return off + e.what();
    }
    log_connect("🖼️ ", std::string("Requesting X11 forwarding (") + as_str(mode) + ")...");
    bool accepted = connect_step("Failed to request X11 forwarding", "Failed to request X11 forwarding",
                                 [&] { return channel.request_x11_forwarding(std::move(*access)); });
    if (accepted) return {};
    log_connect("⚠️ ", off + "the server refused it");
    return off + "the server refused it (its X11Forwarding setting, or no xauth there)";
}

// Line ends as a terminal needs them: every "\n" not already after a "\r" becomes "\r\n".
std::vector<std::uint8_t> terminal_lines(const std::string& text) {
    std::vector<std::uint8_t> out;
    // Allows one added "\r" per 16 bytes up front. For example, "a\nb\r\nc" becomes "a\r\nb\r\nc",
    // and the "\n" already after "\r" is left alone.
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The i == 0 test keeps a leading "\n" from reading before the string, and that "\n"
        // always gets its "\r".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(static_cast<std::uint8_t>(text[i]));
    }
    return out;
}

}  // namespace

SSHManager::SSHManager(std::shared_ptr<ServerManager> server_manager, SshSettings settings)
    : server_manager_(std::move(server_manager)),
      settings_(std::move(settings)),
      host_key_questions_(settings_.host_key_question_limit) {}

SSHManager::~SSHManager() { close(); }

bool SSHManager::answer_host_key(const std::string& question_id, bool trust) {
    return host_key_questions_.answer(question_id, trust);
}

// Prompts are closed first so a connect waiting on the user gives up. Output threads are joined
// last, after disconnect_all has ended their channels.
void SSHManager::close() {
    auth_questions_.close();
    disconnect_all();
    join_output_tasks();
}

void SSHManager::join_output_tasks() {
    std::vector<OutputTask> tasks;
    {
        std::lock_guard lock(tasks_lock_);
        // The list is taken out under the lock and joined outside it, so start_output_task is not
        // blocked for as long as a thread takes to finish.
        tasks.swap(tasks_);
    }
    for (auto& t : tasks) t.thread.join();
}

namespace {
constexpr std::size_t kMaxJumps = 8;
}  // namespace

// Recursive. `seen` gathers the server ids along the chain so a jump host that comes round again
// is refused. The size test, made after this server is added, lets a chain hold the target plus at
// most eight jump hosts.
SshLogin SSHManager::load_login(const std::string& server_id, std::vector<std::string>& seen) {
    log_connect("📋", "Fetching server details...");
    Server server = server_manager_->get_server(server_id);
    log_connect("👤", "Server: " + server.username + "@" + server.host + ":" + std::to_string(server.port));
    log_connect("🔑", std::string("Auth type: ") + diagnostic_name(server.auth_type));
    log_connect("🔐", "Fetching credentials...");
    ServerCredentials credentials = server_manager_->get_credentials(server_id);
    log_connect("✅", std::string("Credentials fetched - has_password: ") + (credentials.password ? "true" : "false") +
                         ", has_key: " + (credentials.private_key ? "true" : "false"));

    SshLogin login;
    login.server_id = server.id;
    login.name = server.name;
    login.host = server.host;
    login.port = server.port;
    login.username = server.username;
    login.auth = server.auth_type;
    login.password = std::move(credentials.password);
    if (login.password && login.password->view().empty()) login.password.reset();  // asked for, as none saved
    login.private_key = std::move(credentials.private_key);
    login.key_file = server.login.key_path.value_or("");
    login.key_passphrase = std::move(credentials.key_passphrase);
    {
        std::lock_guard lock(passphrases_lock_);
        // A passphrase given in this run through give_key_passphrase takes the place of the stored
        // one.
        if (auto it = passphrases_.find(server.id); it != passphrases_.end()) login.key_passphrase = it->second.clone();
    }
    login.keep_alive_interval = server.login.keep_alive_interval;
    login.agent_forwarding = server.login.agent_forwarding;
    login.x11 = server.login.x11_forwarding;
    seen.push_back(server.id);
    if (const auto& jump = server.login.jump_server_id) {
        if (std::find(seen.begin(), seen.end(), *jump) != seen.end())
            throw AppError::ssh("Failed to connect: the jump hosts of '" + server.name + "' lead back to themselves");
        if (seen.size() > kMaxJumps)
            throw AppError::ssh("Failed to connect: more than " + std::to_string(kMaxJumps) + " jump hosts");
        try {
            log_connect("🪜", "Reached through jump host " + *jump);
            login.jump = std::make_shared<SshLogin>(load_login(*jump, seen));
        } catch (const AppError& e) {
            // A missing jump host is worded as this server's problem; any other failure is passed
            // on as it is.
            if (e.kind() != ErrorKind::NotFound) throw;
            throw AppError::ssh("Failed to connect: the jump host of '" + server.name + "' is no longer saved");
        }
    }
    return login;
}

namespace {

// No blanks or control characters, and nothing an option parser would take for an option.
bool usable_name(const std::string& text) {
    // Empty text, more than 255 bytes, or a leading '-' is refused, and so is any byte up to space
    // or DEL. Bytes from 0x80 up pass through the unsigned char cast, so UTF-8 names are kept.
    if (text.empty() || text.size() > 255 || text.front() == '-') return false;
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
}

}  // namespace

// Picks its auth in this order: a key file, then a password, then the agent. With no server id,
// such a login never saves a password (see can_save) and has an empty first entry in its route.
SshLogin SSHManager::unsaved_login(const UnsavedHost& target) {
    if (!usable_name(target.host)) throw AppError::invalid_input("Invalid host: " + echoed(target.host));
    if (!usable_name(target.username)) throw AppError::invalid_input("Invalid user name: " + echoed(target.username));
    if (target.port == 0) throw AppError::invalid_input("Invalid port: 0");
    SshLogin login;
    login.name = target.username + "@" + target.host;
    login.host = target.host;
    login.port = target.port;
    login.username = target.username;
    if (target.key_file) {
        login.auth = AuthType::KeyFile;
        login.key_file = *target.key_file;
    } else if (target.password) {
        login.auth = AuthType::Password;
        login.password = target.password->clone();
    } else {
        login.auth = AuthType::Agent;
    }
    login.agent_forwarding = target.agent_forwarding;
    login.x11 = target.x11_forwarding;
    login.log = effective_session_log_setting(*server_manager_->pool(), "");
    if (target.jump_server_id) {
        std::vector<std::string> seen;
        // The jump host of an unsaved target is a saved server, loaded with its own chain of
        // jumps.
        login.jump = std::make_shared<SshLogin>(load_login(*target.jump_server_id, seen));
    }
    return login;
}

// The terminal's log file when the login's settings ask for one (or the one it goes on with). A log that cannot
// be made fails the connect, rather than leave a session unlogged that the user expects to find in a file.
std::shared_ptr<SessionLog> session_log_of(const SshLogin& login) {
    // A reconnect writes on in the replaced session's log rather than opening another.
    if (login.continued_log) return login.continued_log;
    try {
        // Its file is made once a terminal shows the session: a session taken for files only writes none.
        return open_session_log(login.log, LogNameFields{login.name, login.host, login.username, std::time(nullptr)},
                                true);
    } catch (const std::system_error& e) {
        throw AppError::ssh("Failed to open the session log in " + login.log->folder + ": " +
                            os_error_text(e.code().value()));
    }
}

std::shared_ptr<SessionLog> SSHManager::log_of(const std::string& session_id) {
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(session_id);
    return it == sessions.map.end() ? nullptr : it->second.log;
}

// Nothing is returned while the session has no log, or while its file has not been made yet (empty
// path).
std::optional<std::filesystem::path> SSHManager::log_path(const std::string& session_id) {
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(session_id);
    if (it == sessions.map.end()) throw AppError::not_found("SSH session not found: " + echoed(session_id));
    if (!it->second.log || it->second.log->path().empty()) return std::nullopt;
    return it->second.log->path();
}

std::string SSHManager::connect(const std::string& server_id, EventSink& events,
                                const std::optional<std::string>& directory,
                                const std::optional<std::string>& continue_log_of, Logging logging) {
    log_connect("🔌", "Starting connection for server_id: " + echoed(server_id));
    std::vector<std::string> seen;
    SshLogin login = load_login(server_id, seen);
    // Only with Logging::AsSet does the server's own log setting replace what load_login left.
    if (logging == Logging::AsSet) login.log = effective_session_log_setting(*server_manager_->pool(), server_id);
    if (continue_log_of) continue_from(login, *continue_log_of);
    return connect_login(login, events, directory);
}

void SSHManager::continue_from(SshLogin& login, const std::string& replaced_session_id) {
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(replaced_session_id);
    // When the replaced session has already gone, the new one starts with a fresh terminal and
    // log.
    if (it == sessions.map.end()) return;
    login.continued_log = it->second.log;
    login.continued_terminal = it->second.terminal;
}

std::optional<std::string> SSHManager::server_of(const std::string& session_id) {
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(session_id);
    if (it == sessions.map.end() || it->second.server_id.empty()) return std::nullopt;
    return it->second.server_id;
}

// Reuses the connection of any open session to this server. Otherwise it opens one that is not
// stored in `sessions`, and that belongs to the caller.
std::shared_ptr<SshConnection> SSHManager::server_connection(const std::string& server_id, EventSink& events) {
    {
        std::shared_lock lock(sessions.lock);
        if (closed_) throw AppError::auth("No active profile");
        for (const auto& [id, session] : sessions.map)
            if (session.server_id == server_id && !session.handle->is_closed()) return session.handle;
    }
    std::vector<std::string> seen;
    auto conn = open_connection(load_login(server_id, seen), events);
    std::shared_lock lock(sessions.lock);
    // The profile may have closed while connecting without the lock; the new connection is then
    // ended rather than handed out.
    if (closed_) {
        conn->disconnect();
        throw AppError::auth("No active profile");
    }
    return conn;
}

std::shared_ptr<SshConnection> SSHManager::open_server_connection(const std::string& server_id, EventSink& events) {
    {
        std::shared_lock lock(sessions.lock);
        if (closed_) throw AppError::ssh("Failed to connect: the profile is closing");
    }
    std::vector<std::string> seen;
    return open_connection(load_login(server_id, seen), events);
}

// Loads the whole chain and reports the first thing that would stop the login: a saved-key login
// with no key, or a key file that cannot be read or needs a passphrase. It returns empty when none
// is found.
std::string SSHManager::login_obstacle(const std::string& server_id) {
    try {
        std::vector<std::string> seen;
        const SshLogin login = load_login(server_id, seen);
        for (const SshLogin* hop = &login; hop; hop = hop->jump.get()) {
            const std::string whose = hop == &login ? "" : " of jump host '" + hop->name + "'";
            if (hop->auth == AuthType::PrivateKey && !hop->private_key) return "no saved private key" + whose;
            if (hop->auth == AuthType::KeyFile) key_file_key(*hop);
        }
    } catch (const AppError& e) {
        return e.detail();
    }
    return {};
}

// The passphrase is tried on the key file first, so a wrong one is refused and never kept. Kept
// ones live in memory, keyed by server id, until no session's route uses that server
// (forget_unused_passphrases).
void SSHManager::give_key_passphrase(const std::string& server_id, const SecretText& passphrase) {
    Server server = server_manager_->get_server(server_id);
    if (server.auth_type != AuthType::KeyFile || !server.login.key_path)
        throw AppError::invalid_input("The server does not log in with a key file");
    try {
        load_private_key_file(expand_home(*server.login.key_path), passphrase.view());
    } catch (const KeyPassphraseError& e) {
        throw AppError::ssh(std::string("Wrong key passphrase: ") + e.what());
    } catch (const SshFailure& e) {
        throw AppError::ssh(std::string("Failed to read key file: ") + e.what());
    }
    std::lock_guard lock(passphrases_lock_);
    passphrases_.insert_or_assign(server_id, passphrase.clone());
}

bool SSHManager::answer_auth_prompt(const std::string& prompt_id, std::optional<std::vector<SecretText>> answers,
                                    bool remember) {
    return auth_questions_.answer(prompt_id, std::move(answers), remember);
}

SshKey SSHManager::key_file_key(const SshLogin& login) {
    if (login.key_file.empty()) {
        log_connect("❌", "No key file set");
        throw AppError::ssh("Key file not set");
    }
    auto file = expand_home(login.key_file);
    try {
        return load_private_key_file(file, view_of(login.key_passphrase));
    } catch (const KeyPassphraseError& e) {
        // The page recognises these two texts by their start and asks for the passphrase of that server.
        log_connect("🔒", e.what());
        throw AppError::ssh(std::string(e.wrong() ? "Wrong key passphrase" : "Key passphrase required") +
                            " for server " + login.server_id + ": " + file.string());
    } catch (const SshFailure& e) {
        log_connect("❌", std::string("Failed to read key file: ") + e.what());
        throw AppError::ssh(std::string("Failed to read key file: ") + e.what());
    }
}

// `hop` marks a jump host for the host key check. open_socket can fill options.transport and
// quiet_for before establish runs, so options must be built first; authentication follows on the
// connection once it is established.
std::shared_ptr<SshConnection> SSHManager::open_connection(const SshLogin& login, EventSink& events, bool hop) {
    log_connect("⚙️ ", "Creating SSH config...");
    SshConnectOptions options;
    HostKeyFiles files{settings_.known_hosts_file, settings_.openssh_known_hosts_file, settings_.host_key_trusted};
    options.host_key_algorithms = preferred_host_key_algorithms(files, login.host, login.port);
    options.verify_host_key =
        host_key_verifier(files, {login.server_id, login.name, login.host, login.port, hop, {}, {}},
                          [this, &events](const HostKeyQuestion& q) { return host_key_questions_.ask(events, q); });
    options.timeouts = settings_.timeouts;
    options.keep_alive_interval = login.keep_alive_interval;

    UniqueFd socket = open_socket(login, events, options);
    auto conn = connect_step("Connection failed", "Failed to connect",
                             [&] { return SshConnection::establish(std::move(socket), std::move(options)); });
    log_connect("✅", "TCP connection established");
    log_connect("🔐", "Authenticating...");

    log_in(*conn, login, events);
    log_connect("✅", "Authentication successful");
    return conn;
}

// For a jump, this recurses through open_connection, so a chain of jumps opens from the outermost
// host inward. The relay carries the channel's bytes and hands back the socket end the target's
// session is built on.
UniqueFd SSHManager::open_socket(const SshLogin& login, EventSink& events, SshConnectOptions& options) {
    if (login.jump) {
        // The jump host's own connection, with its own host key check and credentials; the target's SSH
        // session then runs inside a channel of it.
        std::shared_ptr<SshConnection> jump;
        try {
            jump = open_connection(*login.jump, events, true);
        } catch (const AppError& e) {
            throw AppError::ssh("Failed to connect: through jump host '" + login.jump->name + "': " + e.detail());
        }
        log_connect("🪜", "Opening a channel to " + login.host + ":" + std::to_string(login.port) + " through '" +
                                login.jump->name + "'...");
        auto channel = connect_step("Connection failed", "Failed to connect", [&] {
            try {
                return jump->open_direct_tcpip(login.host, login.port, "127.0.0.1", 0);
            } catch (const SshFailure& e) {
                throw SshFailure("jump host '" + login.jump->name + "' cannot reach " + login.host + ":" +
                                 std::to_string(login.port) + ": " + e.what());
            }
        });
        auto [relay, theirs] = connect_step("Connection failed", "Failed to connect",
                                            [&] { return JumpRelay::start(std::move(channel)); });
        // The relay reports how long its side has been quiet, which the connection's keep-alive
        // uses.
        options.quiet_for = [r = relay.get()] { return r->quiet_for(); };
        options.transport = relay;
        return std::move(theirs);
    }
    log_connect("🌐", "Connecting to " + login.host + ":" + std::to_string(login.port) + "...");
    return connect_step("Connection failed", "Failed to connect", [&] {
        return connect_tcp(settings_.resolver(login.host, login.port), settings_.timeouts.tcp_connect);
    });
}

namespace {

// The saved user, or (for a server saved without one, as an import leaves it) the one the person gives.
std::string user_to_log_in_as(AuthQuestions& questions, EventSink& events, const SshLogin& login) {
    // The prompt holds one question, so the first answer is the user name. It is held to the same
    // rules as a typed host's.
    if (!login.username.empty()) return login.username;
    log_connect("❓", "No user name is saved: asking for one");
    SshPromptRound round{"User name", "No user name is saved for " + login.host + ".", {{"User name:", true}}};
    auto given = questions.ask(events, login.server_id, login.name, round);
    if (!given) throw AppError::ssh("Authentication failed: no user name was given");
    std::string user(given->answers.front().view());
    if (!usable_name(user)) throw AppError::invalid_input("Invalid user name: " + echoed(user));
    return user;
}

// The first method of a login by key or agent; the key is kept by the caller until the login ends.
std::function<void()> key_method(SshConnection& conn, const std::string& user, const SshKey& key) {
    return [&conn, &user, &key] { conn.authenticate_key(user, key); };
}

void agent_method(SshConnection& conn, const std::string& user) {
    // Counting keys first lets an empty agent fail with its own reason instead of the server's
    // refusal.
    std::size_t keys = ssh_agent_key_count();
    if (keys == 0) throw SshFailure("the SSH agent holds no keys");
    try {
        conn.authenticate_agent(user);
    } catch (const SshAuthPartial&) {
        // Passed on as it is, so the further methods the server asks for can follow instead of a
        // reworded failure.
        throw;  // a key was taken: the server asks for more
    } catch (const SshFailure& e) {
        // With two keys, for example, this ends in ": the server accepted none of the agent's 2
        // keys"; one key reads "1 key".
        throw SshFailure(std::string(e.what()) + ": the server accepted none of the agent's " + std::to_string(keys) +
                         (keys == 1 ? " key" : " keys"));
    }
}

}  // namespace

// Finds the user, then runs the first method for the login's auth type through complete_login,
// which also receives the keyboard answers built from the saved password and `ask`. Any failure
// throws before the end, so a password is saved only after a login that went through.
void SSHManager::log_in(SshConnection& conn, const SshLogin& login, EventSink& events) {
    const std::string user = user_to_log_in_as(auth_questions_, events, login);
    // A password the person gave with "Remember" ticked: saved once the login has gone through with it.
    std::optional<SecretText> to_save;
    // Saving needs a password login for a saved server; an unsaved host has an empty server_id.
    const bool can_save = login.auth == AuthType::Password && !login.server_id.empty() && server_manager_;
    auto ask = [&](const SshPromptRound& round) -> std::optional<std::vector<SecretText>> {
        log_connect("❓", "The server asks a question: waiting for the answer");
        // Remember is offered only for a password login on a saved server, and only in rounds that
        // ask nothing but passwords.
        const bool offer = can_save && only_password_questions(round);
        auto given = auth_questions_.ask(events, login.server_id, login.name, round, offer);
        if (!given) return std::nullopt;
        // Only the last password given is the one a login goes through with: a refused one is never saved.
        if (offer) to_save = given->remember ? std::optional(given->answers.front().clone()) : std::nullopt;
        return std::move(given->answers);
    };
    KeyboardAnswers keyboard(login.password ? &*login.password : nullptr, ask);
    auto authenticate = [&](const std::function<void()>& first) {
        connect_step("Authentication failed", "Authentication failed",
                     [&] { complete_login(conn, user, first, keyboard); });
    };
    // Declared outside the switch because key_method keeps a reference to the key for as long as
    // authenticate runs.
    std::optional<SshKey> key;
    switch (login.auth) {
        case AuthType::PrivateKey:
            log_connect("🔑", "Using private key authentication");
            if (!login.private_key) {
                log_connect("❌", "Private key not found in credentials!");
                throw AppError::ssh("Private key not found");
            }
            log_connect("🔑", "Private key found, decoding...");
            key = connect_step("Failed to decode private key", "Failed to decode private key",
                               [&] { return decode_private_key(login.private_key->view()); });
            log_connect("🔑", "Key decoded, authenticating as '" + user + "'...");
            authenticate(key_method(conn, user, *key));
            break;
        case AuthType::KeyFile:
            log_connect("🔑", "Using key file authentication: " + login.key_file);
            key = key_file_key(login);
            authenticate(key_method(conn, user, *key));
            break;
        case AuthType::Agent:
            log_connect("🔑", "Using SSH agent authentication");
            authenticate([&] { agent_method(conn, user); });
            break;
        case AuthType::Password:
            log_connect("🔑", "Using password authentication");
            if (login.password) {
                log_connect("🔑", "Password found, authenticating as '" + user + "'...");
                authenticate([&] { conn.authenticate_password(user, login.password->view()); });
                break;
            }
            log_connect("❓", "No saved password: the window asks for it");
            // With no saved password, the prompt is a single hidden question shaped as
            // "user@host's password:".
            authenticate([&] {
                login_asking_password(conn, user, std::ref(keyboard), [&]() -> std::optional<SecretText> {
                    auto answers = ask({"", "", {{user + "@" + login.host + "'s password:", false}}});
                    if (!answers) return std::nullopt;
                    return std::move(answers->front());
                });
            });
            break;
    }
    if (to_save) keep_password(login, *to_save);
}

// Failing to save is only logged: the session goes on.
void SSHManager::keep_password(const SshLogin& login, const SecretText& password) {
    try {
        server_manager_->remember_password(login.server_id, password);
        log_connect("💾", "The password given for '" + login.name + "' is saved");
    } catch (const AppError& e) {
        // The login went through: the session goes on, and the next login asks again.
        log_err("The password given for '" + login.name + "' was not saved: " + e.display());
    }
}

namespace {

// The line between a replaced session's output and its successor's.
constexpr std::string_view kReconnectedLine = "\r\n\x1b[0;2m──────── reconnected ────────\x1b[0m\r\n";

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The session's terminal in the core; a reconnect's starts with what the replaced one showed (its alternate
// screen left), then the separator line.
std::shared_ptr<TerminalMirror> session_terminal(const SshLogin& login, EventSink& events,
                                                 const std::shared_ptr<StreamFlow>& output) {
    // The second argument is ignored; each chunk goes to the page's stream as binary, with its
    // byte count.
    auto send = [&events, output](std::string_view bytes, bool) {
        events.emit_stream(*output, Json::binary(as_bytes(bytes)), bytes.size());
    };
    if (!login.continued_terminal) return std::make_shared<TerminalMirror>(kTerminalCols, kTerminalRows, send);
    // The new terminal keeps the replaced one's size rather than the default 120×30.
    auto [cols, rows] = login.continued_terminal->size();
    auto terminal = std::make_shared<TerminalMirror>(cols, rows, send);
    terminal->output(login.continued_terminal->replay() + "\x1b[?1049l" + std::string(kReconnectedLine));
    return terminal;
}

// The terminal, the forwardings asked for and the shell (or a command starting it in `directory`) on
// `channel`; a note for the user (X11 not lent) is added to `banner`.
void start_remote_shell(SshChannel& channel, const SshLogin& login, const std::optional<std::string>& directory,
                        std::string& banner) {
    // A server that refuses the terminal or the shell is not treated as a failure here: only a request that
    // cannot be delivered is.
    log_connect("🖥️ ", "Requesting PTY...");
    // The terminal and the forwardings are asked for before the shell, so the shell starts with
    // them in place.
    connect_step("Failed to request PTY", "Failed to request PTY",
                 [&] { channel.request_pty("xterm-256color", kTerminalCols, kTerminalRows); });
    log_connect("✅", "PTY allocated");
    if (login.agent_forwarding) {
        // Agent forwarding that is on, but has no local agent to reach, is only logged and the
        // session starts without it.
        if (const auto agent = ssh_agent_socket()) {
            log_connect("🔑", "Requesting agent forwarding...");
            connect_step("Failed to request agent forwarding", "Failed to request agent forwarding",
                         [&] { channel.request_agent_forwarding(*agent); });
        } else {
            log_connect("⚠️ ", "Agent forwarding is on, but no SSH agent runs here (SSH_AUTH_SOCK is not set)");
        }
    }
    if (login.x11 != X11Mode::Off) {
        std::string notice = lend_x11_display(channel, login.x11);
        // A notice after a banner that does not end in a newline starts on a line of its own.
        if (!notice.empty()) banner += (banner.empty() || banner.back() == '\n' ? "" : "\n") + notice + "\n";
    }
    log_connect("🐚", "Requesting shell...");
    // A starting directory runs a command in place of the plain shell; when
    // shell_in_directory_command gives none, the plain shell is asked for.
    const auto start_command = directory ? shell_in_directory_command(*directory) : std::nullopt;
    connect_step("Failed to request shell", "Failed to request shell",
                 [&] { start_command ? channel.request_exec(*start_command) : channel.request_shell(); });
    log_connect("✅", "Shell started");
}

}  // namespace

std::string SSHManager::connect_login(const SshLogin& login, EventSink& events,
                                      const std::optional<std::string>& directory) {
    // Connects, reads the banner, opens the channel and starts the shell. It then builds the
    // session with its terminal, log and output stream, stores it, and starts its output thread.
    auto conn = open_connection(login, events);

    // The login banner (legal notices, the host's name) goes to the terminal ahead of the shell's output,
    // as OpenSSH's client shows it. A connection that ends here fails at the channel below.
    std::string banner;
    try {
        // A banner that cannot be read is left empty; the connect goes on.
        banner = conn->login_banner();
    } catch (const SshFailure&) {
    }

    std::string id = new_uuid_v4();
    log_connect("🆔", "Generated session ID: " + id);

    log_connect("📺", "Opening SSH channel...");
    auto channel =
        connect_step("Failed to open channel", "Failed to open channel", [&] { return conn->open_session(); });
    log_connect("✅", "Channel opened, ID: " + std::to_string(channel->id()));

    start_remote_shell(*channel, login, directory, banner);

    // Shared by the stored session and the output thread; disconnect() clears it.
    auto keep_alive = std::make_shared<std::atomic<bool>>(true);
    // The resize queue wakes the output task through the channel's own signal, so it waits on both at once.
    auto [resize_tx, resize_rx] = make_mailbox<TerminalSize>(channel->signal());
    // Room on the page wakes the output task through the same signal.
    auto output = events.open_stream("ssh-output-" + id);
    output->on_room([signal = channel->signal()] { signal->notify(); });
    std::vector<std::string> route;
    // The server ids of every hop, target first, so forget_unused_passphrases can tell which kept
    // passphrases a session still uses.
    for (const SshLogin* hop = &login; hop; hop = hop->jump.get()) route.push_back(hop->server_id);
    auto terminal = session_terminal(login, events, output);
    SshSession session{id,
                       login.server_id,
                       conn,
                       keep_alive,
                       std::move(resize_tx),
                       channel->id(),
                       output,
                       std::move(route),
                       terminal,
                       channel->signal(),
                       session_log_of(login),
                       std::make_shared<ZmodemControl>(channel->signal())};
    // The separator goes into the continued log too, so the file shows where the reconnect began.
    if (login.continued_terminal && session.log) session.log->write(as_bytes(kReconnectedLine));
    if (!banner.empty()) {
        // The banner goes through terminal_lines once, and the same bytes feed both the log and
        // the terminal mirror.
        auto bytes = terminal_lines(banner);
        if (session.log) session.log->write(bytes);
        terminal->output(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    {
        std::unique_lock lock(sessions.lock);
        // Checked under the unique lock that disconnect_all also takes, so a session is either
        // stored before that sweep or refused after it.
        if (closed_) throw AppError::auth("No active profile");  // the profile went away while we connected
        sessions.map.insert_or_assign(id, std::move(session));
        log_connect("✅", "Connection stored, total connections: " + std::to_string(sessions.map.size()));
        // Started under the lock, with the log and ZMODEM control read back from the stored entry.
        start_output_task(std::move(channel), id, events, std::move(output), std::move(terminal), keep_alive,
                          std::move(resize_rx), sessions.map.at(id).log, sessions.map.at(id).zmodem);
    }
    // What the session says before the page has its id is held for the page's first listener.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log_connect("🎉", "Connection complete!");
    return id;
}

void SSHManager::start_output_task(std::unique_ptr<SshChannel> channel, const std::string& id, EventSink& events,
                                   std::shared_ptr<StreamFlow> output, std::shared_ptr<TerminalMirror> terminal,
                                   KeepAlive keep_alive, MailboxReceiver<TerminalSize> resize_rx,
                                   std::shared_ptr<SessionLog> log, std::shared_ptr<ZmodemControl> zmodem) {
    // Set by the thread once its reader returns, so a later start can join it without waiting.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([channel = std::move(channel), id, &events, output = std::move(output),
                         terminal = std::move(terminal), keep_alive = std::move(keep_alive),
                         resize_rx = std::move(resize_rx), done, log = std::move(log),
                         zmodem = std::move(zmodem)]() mutable {
        ssh_output_reader(std::move(channel), id, events, *output, *terminal, keep_alive, resize_rx, log.get(),
                          zmodem.get());
        done->store(true);
    });
    std::lock_guard lock(tasks_lock_);
    // Each start joins and drops the threads already done, so ended sessions do not pile up in
    // `tasks_`; those still running are joined by join_output_tasks.
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    tasks_.push_back({std::move(thread), std::move(done)});
}

void SSHManager::send_input(const std::string& session_id, std::vector<std::uint8_t> data) {
    log_out("⌨️  [SSHManager::send_input] Sending " + std::to_string(data.size()) +
            " bytes to session: " + echoed(session_id));
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(session_id);
    if (it == sessions.map.end()) {
        log_out("❌ [SSHManager::send_input] Session not found: " + echoed(session_id));
        throw AppError::not_found("Session not found: " + echoed(session_id));
    }
    // While a ZMODEM transfer runs, typed input is dropped without error, so keystrokes do not mix
    // with the transfer's bytes on the channel.
    if (it->second.zmodem->active()) {
        log_out("📦 [SSHManager::send_input] Dropped: a ZMODEM transfer runs in the terminal");
        return;
    }
    std::size_t count = data.size();
    // false means the connection has ended; the data is then lost and reported as such.
    if (!it->second.handle->send_data(it->second.channel_id, std::move(data))) {
        std::string detail = std::to_string(count) + " bytes not delivered, the connection has ended";
        log_out("❌ [SSHManager::send_input] Failed to send data: " + detail);
        throw AppError::ssh("Failed to send data: " + detail);
    }
    log_out("✅ [SSHManager::send_input] Data sent successfully");
}

std::shared_ptr<ZmodemControl> SSHManager::zmodem_of(const std::string& session_id) {
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(session_id);
    if (it == sessions.map.end()) throw AppError::not_found("Session not found: " + echoed(session_id));
    return it->second.zmodem;
}

void SSHManager::answer_zmodem(const std::string& session_id, std::optional<std::filesystem::path> path) {
    // A path must be absolute; no path at all is passed on as given.
    if (path && !path->is_absolute()) throw AppError::invalid_input("Not an absolute path: " + echoed(path->string()));
    if (!zmodem_of(session_id)->answer(std::move(path)))
        throw AppError::not_found("No ZMODEM transfer waits for an answer in session " + echoed(session_id));
}

void SSHManager::cancel_zmodem(const std::string& session_id) {
    if (!zmodem_of(session_id)->cancel())
        throw AppError::not_found("No ZMODEM transfer runs in session " + echoed(session_id));
}

void SSHManager::resize_terminal(const std::string& session_id, std::uint32_t cols, std::uint32_t rows) {
    log_out("📐 [SSHManager::resize_terminal] Resizing terminal: " + std::to_string(cols) + "x" + std::to_string(rows) +
            " for session " + echoed(session_id));
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(session_id);
    if (it == sessions.map.end()) {
        log_out("❌ [SSHManager::resize_terminal] Session not found: " + echoed(session_id));
        throw AppError::not_found("Session not found: " + echoed(session_id));
    }
    // The size goes through the mailbox to the output thread. false means that thread's receiver
    // has ended.
    if (!it->second.resize_tx.send({cols, rows})) {
        std::string detail = "the session's output reader has ended";
        log_out("❌ [SSHManager::resize_terminal] Failed to send resize request: " + detail);
        throw AppError::ssh("Failed to send resize request: " + detail);
    }
    log_out("✅ [SSHManager::resize_terminal] Resize request sent");
}

void SSHManager::set_terminal_visible(const std::string& session_id, bool visible) {
    std::shared_ptr<TerminalMirror> terminal;
    std::shared_ptr<Signal> wake;
    {
        std::shared_lock lock(sessions.lock);
        auto it = sessions.map.find(session_id);
        if (it == sessions.map.end()) throw AppError::not_found("Session not found: " + echoed(session_id));
        // Both pointers are copied under the lock and used after it is released.
        terminal = it->second.terminal;
        wake = it->second.output_signal;
    }
    terminal->set_visible(visible);
    wake->notify();  // a hidden terminal's output task no longer waits for the page
}

std::shared_ptr<SshConnection> SSHManager::connection(const std::string& session_id) {
    std::shared_lock lock(sessions.lock);
    auto it = sessions.map.find(session_id);
    if (it == sessions.map.end()) throw AppError::not_found("SSH session not found: " + echoed(session_id));
    return it->second.handle;
}

void SSHManager::disconnect(const std::string& session_id) {
    log_out("🔌 [SSHManager::disconnect] Disconnecting session: " + echoed(session_id));
    std::unique_lock lock(sessions.lock);
    // extract removes the session under the unique lock before it is torn down, so no other call
    // finds it half closed.
    auto node = sessions.map.extract(session_id);
    if (node.empty()) {
        log_out("❌ [SSHManager::disconnect] Session not found: " + echoed(session_id));
        throw AppError::not_found("Session not found: " + echoed(session_id));
    }
    // Cleared before the disconnect. disconnect_all leaves these flags set instead.
    node.mapped().keep_alive->store(false);
    log_out("🔒 [SSHManager::disconnect] Disconnecting session...");
    node.mapped().handle->disconnect();
    node.mapped().output->close();
    // Runs after the extract, so this session's own route no longer counts as a use.
    forget_unused_passphrases(node.mapped().route);
    log_out("✅ [SSHManager::disconnect] Session disconnected successfully");
}

// Reads `sessions.map` without taking `sessions.lock`, so the caller must hold it. For example,
// with route {A, J} and another session on {B, J}, A's passphrase is dropped and J's is kept.
void SSHManager::forget_unused_passphrases(const std::vector<std::string>& route) {
    std::lock_guard lock(passphrases_lock_);
    for (const auto& server_id : route) {
        bool used = std::any_of(sessions.map.begin(), sessions.map.end(), [&](const auto& entry) {
            const auto& other = entry.second.route;
            return std::find(other.begin(), other.end(), server_id) != other.end();
        });
        if (!used) passphrases_.erase(server_id);
    }
}

void SSHManager::disconnect_all() {
    // Closed before the session lock is taken, so a connect waiting on a host-key answer does not
    // hold up this sweep.
    host_key_questions_.close();  // a connect waiting for the user's answer gives up now
    std::unique_lock lock(sessions.lock);
    // From here on, connect_login and server_connection refuse to store or hand out a session.
    closed_ = true;
    // The keep-alive flags stay set: each output task sees its channel end, hands on what is left without
    // waiting for the page, and reports "disconnected".
    for (auto& [id, session] : sessions.map) {
        session.handle->disconnect();
        session.output->close();
    }
    sessions.map.clear();
    std::unique_lock sftp_lock(sftp_sessions_.lock);
    sftp_sessions_.map.clear();
}

// One client per session and use. It is opened outside the lock, and connection() throws for an
// unknown session.
std::shared_ptr<SftpClient> SSHManager::cached_sftp_client(const std::string& session_id, SftpUse use) {
    auto key = std::pair(session_id, use);
    {
        std::shared_lock lock(sftp_sessions_.lock);
        auto it = sftp_sessions_.map.find(key);
        if (it != sftp_sessions_.map.end()) return it->second;
    }
    auto client = SftpClient::open(*connection(session_id));
    // Two first uses at once both open a client; the later one keeps the place.
    std::unique_lock lock(sftp_sessions_.lock);
    sftp_sessions_.map.insert_or_assign(key, client);
    return client;
}

void SSHManager::forget_sftp_client(const std::string& session_id, SftpUse use,
                                    const std::shared_ptr<SftpClient>& client) {
    std::unique_lock lock(sftp_sessions_.lock);
    auto it = sftp_sessions_.map.find(std::pair(session_id, use));
    // Only the same client is removed, so one put in later by another caller stays cached.
    if (it != sftp_sessions_.map.end() && it->second == client) sftp_sessions_.map.erase(it);
}

}  // namespace k5
