/*
 * Keeps the open FTP sessions by id. Each is a shared Session holding its connection, login,
 * limits and a stop source. The map lock_ is held only to look up, insert or remove entries, and
 * each session's own lock guards its connection. Closing requests the stop first, so a running
 * exchange gives up and releases that lock. open_logged_in and connect_ftp_session build a
 * logged-in connection and register it.
 */
#include "remote/ftp/ftp_sessions.hpp"

#include <vector>

#include "inventory/server_manager.hpp"

namespace k5::ftp {

// A shared pointer is returned, so the session outlives the map lock even if it is disconnected
// meanwhile.
std::shared_ptr<FtpSessions::Session> FtpSessions::find(const std::string& session_id) {
    std::lock_guard lock(lock_);
    auto it = sessions_.find(session_id);
    if (it == sessions_.end()) throw AppError::ftp("Session not found");
    return it->second;
}

FtpTransferLogin FtpSessions::transfer_login(const std::string& session_id) {
    std::shared_ptr<Session> session = find(session_id);
    // The login and the token never change after insert; only the connection is guarded by the lock.
    return FtpTransferLogin{session->login.clone(), session->connection_limits, session->closing.get_token()};
}

std::optional<std::string> FtpSessions::server_of(const std::string& session_id) {
    std::lock_guard lock(lock_);
    auto it = sessions_.find(session_id);
    if (it == sessions_.end()) return std::nullopt;
    return it->second->login.server_id;
}

FtpLogin saved_server_login(const ServerManager& servers, const std::string& server_id) {
    Server server = servers.get_server(server_id);
    ServerCredentials credentials = servers.get_credentials(server_id);
    // A saved server without a password is refused before any connection is attempted.
    if (!credentials.password) throw PlainError("Password is required for FTP connection");
    return FtpLogin{server.host,     server.port,
                    server.username, std::move(*credentials.password),
                    server.protocol, server.use_passive_mode,
                    server.id};
}

void FtpSessions::insert(const std::string& session_id, std::unique_ptr<FtpConnection> connection,
                         const FtpLogin& login) {
    auto session = std::make_shared<Session>();
    session->connection_limits = connection->limits();
    // Every wait of the connection watches the session's closing token, which is what lets close()
    // interrupt it.
    connection->set_stop(session->closing.get_token());
    session->connection = std::move(connection);
    session->login = login.clone();
    std::shared_ptr<Session> replaced;
    {
        std::lock_guard lock(lock_);
        // Checked under the lock: sessions closed after this point find the entry and close it.
        if (closed_) throw AppError::auth("No active profile");
        // An existing session under the same id is replaced. It is closed below, without QUIT,
        // after the map lock is released.
        replaced = std::exchange(sessions_[session_id], session);
    }
    // This happens outside lock_ because close() waits on the session's own lock, which a running
    // exchange may hold until its stop takes effect.
    if (replaced) close(*replaced, Farewell::None);
}

void FtpSessions::close(Session& session, Farewell farewell) {
    session.closing.request_stop();
    // The running exchange gives up within a tenth of a second and lets go of the lock.
    std::lock_guard lock(session.lock);
    // A session closed twice finds its connection already reset and returns.
    if (!session.connection) return;
    if (farewell == Farewell::QuitAndWait) {
        try {
            session.connection->quit();
        } catch (const FtpError&) {
        }
    } else if (farewell == Farewell::Quit) {
        session.connection->send_quit();
    }
    session.connection.reset();
}

void FtpSessions::disconnect(const std::string& session_id) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(lock_);
        auto it = sessions_.find(session_id);
        if (it == sessions_.end()) return;
        // The session is taken out of the map first, so no new operation can find it while it is
        // being closed.
        session = std::move(it->second);
        sessions_.erase(it);
    }
    close(*session, Farewell::QuitAndWait);
}

void FtpSessions::close_all() {
    std::map<std::string, std::shared_ptr<Session>> closing;
    {
        std::lock_guard lock(lock_);
        // From here on, insert throws "No active profile".
        closed_ = true;
        closing.swap(sessions_);
    }
    // All stops are requested before any close, so every session winds down at once instead of
    // each waiting its turn.
    for (auto& [id, s] : closing) s->closing.request_stop();
    for (auto& [id, s] : closing) close(*s, Farewell::Quit);
}

std::unique_ptr<FtpConnection> open_logged_in(const FtpLogin& login, const FtpLimits& limits, std::stop_token stop) {
    std::unique_ptr<FtpConnection> connection;
    try {
        // Refused before the connection is opened: nothing of the login leaves the machine.
        FtpConnection::check_argument(login.username);
        FtpConnection::check_argument(login.password.view());
    } catch (const FtpError& e) {
        throw AppError::ftp(std::string("Login failed: ") + e.what());
    }
    try {
        connection = FtpConnection::open(login.host, login.port, limits, stop);
    } catch (const FtpError& e) {
        throw AppError::ftp(std::string("Failed to connect: ") + e.what());
    }
    try {
        connection->login(login.username, login.password.view());
    } catch (const FtpError& e) {
        throw AppError::ftp(std::string("Login failed: ") + e.what());
    }
    // An unset passive setting means passive mode.
    connection->set_mode(login.use_passive_mode.value_or(true) ? FtpMode::Passive : FtpMode::Active);
    return connection;
}

void connect_ftp_session(FtpSessions& sessions, const std::string& session_id, const FtpLogin& login,
                         const FtpLimits& limits) {
    // "ftps" is refused before any connection is opened.
    if (login.protocol == "ftps")
        throw AppError::ftp("FTPS is not yet supported in this version. Please use FTP or SSH/SFTP instead.");
    sessions.insert(session_id, open_logged_in(login, limits), login);
}

}  // namespace k5::ftp
