#include "remote/ftp/ftp_sessions.hpp"

#include <vector>

#include "profile/active_profile.hpp"

namespace k5::ftp {

// Lives as long as the process; never torn down while a command might still use it.
FtpSessions& FTP_SESSIONS = *new FtpSessions();

namespace {
bool same_owner(const std::weak_ptr<ActiveProfileData>& a, const std::shared_ptr<ActiveProfileData>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

void FtpSessions::insert(const std::string& session_id, std::unique_ptr<FtpConnection> connection,
                         const FtpSessionOwner* owner) {
    std::unique_ptr<FtpConnection> replaced;
    {
        std::lock_guard lock(lock_);
        // Checked under the lock: a profile released after this point finds the entry and closes it.
        if (owner && owner->holder->try_get() != owner->profile) throw AppError::auth("No active profile");
        Entry& entry = sessions_[session_id];
        replaced = std::move(entry.connection);
        entry.connection = std::move(connection);
        entry.owner = owner ? owner->profile : nullptr;
        entry.has_owner = owner != nullptr;
    }
}

void FtpSessions::disconnect(const std::string& session_id) {
    std::lock_guard lock(lock_);
    auto it = sessions_.find(session_id);
    if (it == sessions_.end()) return;
    std::unique_ptr<FtpConnection> connection = std::move(it->second.connection);
    sessions_.erase(it);
    try {
        connection->quit();
    } catch (const FtpError&) {
    }
}

void FtpSessions::close_opened_under(const std::shared_ptr<ActiveProfileData>& profile) {
    std::vector<std::unique_ptr<FtpConnection>> closing;
    {
        std::lock_guard lock(lock_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (it->second.has_owner && same_owner(it->second.owner, profile)) {
                closing.push_back(std::move(it->second.connection));
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : closing) c->send_quit();
}

void connect_ftp_session(const std::string& session_id, const FtpLogin& login, const FtpSessionOwner* owner,
                         const FtpLimits& limits) {
    if (login.protocol == "ftps")
        throw AppError::ftp("FTPS is not yet supported in this version. Please use FTP or SSH/SFTP instead.");
    std::unique_ptr<FtpConnection> connection;
    try {
        // Refused before the connection is opened: nothing of the login leaves the machine.
        FtpConnection::check_argument(login.username);
        FtpConnection::check_argument(login.password.view());
    } catch (const FtpError& e) {
        throw AppError::ftp(std::string("Login failed: ") + e.what());
    }
    try {
        connection = FtpConnection::open(login.host, login.port, limits);
    } catch (const FtpError& e) {
        throw AppError::ftp(std::string("Failed to connect: ") + e.what());
    }
    try {
        connection->login(login.username, login.password.view());
    } catch (const FtpError& e) {
        throw AppError::ftp(std::string("Login failed: ") + e.what());
    }
    connection->set_mode(login.use_passive_mode.value_or(true) ? FtpMode::Passive : FtpMode::Active);
    FTP_SESSIONS.insert(session_id, std::move(connection), owner);
}

}  // namespace k5::ftp
