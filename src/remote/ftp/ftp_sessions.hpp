#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "core/app_error.hpp"
#include "remote/ftp/ftp_connection.hpp"

namespace k5 {
class ServerManager;
}

namespace k5::ftp {

// What connecting takes from a server record and its credentials.
struct FtpLogin {
    std::string host;
    std::uint16_t port = 21;
    std::string username;
    SecretText password;
    std::string protocol = "ftp";
    std::optional<bool> use_passive_mode;  // none: passive
    std::string server_id;                 // the saved server it logs in to

    FtpLogin clone() const { return {host, port, username, password.clone(), protocol, use_passive_mode, server_id}; }
};

// The login of a saved server with its stored password; PlainError "Password is required for FTP
// connection" when it has none, and the inventory's own errors.
FtpLogin saved_server_login(const ServerManager& servers, const std::string& server_id);

// What a transfer needs to open control connections of its own, logged in as its session is.
struct FtpTransferLogin {
    FtpLogin login;
    FtpLimits limits;
    std::stop_token closing;  // asked for when the session ends: its transfers stop with it
};

// One profile's FTP sessions by the caller's session id. Each session has one control connection,
// on which its exchanges (listing, delete, rename, in-memory transfers) run one at a time under the
// session's own lock; sessions do not wait for each other. Streamed transfers never use that connection:
// each opens a control connection of its own (transfer_login), so a listing answers while a transfer
// runs and several transfers run side by side. Disconnecting stops the session's running exchange and
// transfers, then says QUIT, all within a few seconds whatever the server does.
class FtpSessions {
public:
    FtpSessions() = default;
    ~FtpSessions() { close_all(); }
    FtpSessions(const FtpSessions&) = delete;
    FtpSessions& operator=(const FtpSessions&) = delete;

    // Runs fn on the session's connection under the session's lock; kind Ftp "Session not found" when
    // absent or closed meanwhile.
    template <class F>
    decltype(auto) with_session(const std::string& session_id, F&& fn) {
        std::shared_ptr<Session> session = find(session_id);
        std::lock_guard lock(session->lock);
        if (!session->connection) throw AppError::ftp("Session not found");
        return std::forward<F>(fn)(*session->connection);
    }

    // Kind Ftp "Session not found" when the id is not registered.
    FtpTransferLogin transfer_login(const std::string& session_id);
    // The saved server the session logs in to; none for an unknown session.
    std::optional<std::string> server_of(const std::string& session_id);

    // Registers the connection; one already under the id is closed without QUIT. Once the sessions are
    // closed (their profile let go) the connection is closed instead and "No active profile" thrown.
    void insert(const std::string& session_id, std::unique_ptr<FtpConnection> connection, const FtpLogin& login);
    // Removes the id's entry, stops what runs on it, says QUIT (its failure ignored) and closes. An
    // unknown id is no error.
    void disconnect(const std::string& session_id);
    // Ends every session and refuses new ones (logout, or another profile opened). Idempotent.
    void close_all();

private:
    struct Session {
        std::mutex lock;  // one exchange at a time on `connection`
        std::unique_ptr<FtpConnection> connection;
        FtpLogin login;
        FtpLimits connection_limits;
        std::stop_source closing;
    };
    std::shared_ptr<Session> find(const std::string& session_id);
    enum class Farewell { None, Quit, QuitAndWait };
    // Stops what runs on the session, then closes its connection after the farewell.
    static void close(Session& session, Farewell farewell);

    std::mutex lock_;  // guards the map and `closed_` only, never held across network work
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    bool closed_ = false;
};

// Opens a control connection to the login's server and logs in, in the login's data-connection mode.
// Throws AppError of kind Ftp: "Failed to connect: {}" or "Login failed: {}".
std::unique_ptr<FtpConnection> open_logged_in(const FtpLogin& login, const FtpLimits& limits,
                                              std::stop_token stop = {});

// Connects, logs in and registers a session in `sessions`. Fails with the FTPS text before any
// connection for protocol "ftps", with "Failed to connect: {}" or "Login failed: {}" otherwise.
void connect_ftp_session(FtpSessions& sessions, const std::string& session_id, const FtpLogin& login,
                         const FtpLimits& limits = {});

}  // namespace k5::ftp
