#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/app_error.hpp"
#include "remote/ftp/ftp_connection.hpp"

namespace k5 {
struct ActiveProfileData;
class ActiveProfile;
}  // namespace k5

namespace k5::ftp {

// What connecting takes from a server record and its credentials.
struct FtpLogin {
    std::string host;
    std::uint16_t port = 21;
    std::string username;
    SecretText password;
    std::string protocol = "ftp";
    std::optional<bool> use_passive_mode;  // none: passive
};

// The open profile a session is connected under, and the holder it is open in.
struct FtpSessionOwner {
    std::shared_ptr<ActiveProfile> holder;
    std::shared_ptr<ActiveProfileData> profile;
};

// The process-wide FTP sessions by the caller's session id. One blocking lock guards them all, and
// every exchange on a session runs while holding it, so FTP work of all sessions runs one at a time;
// the client's time limits keep one silent server from holding it for ever.
class FtpSessions {
public:
    // Runs fn on the session's connection under the lock; kind Ftp "Session not found" when absent.
    template <class F>
    decltype(auto) with_session(const std::string& session_id, F&& fn) {
        std::lock_guard lock(lock_);
        auto it = sessions_.find(session_id);
        if (it == sessions_.end()) throw AppError::ftp("Session not found");
        return std::forward<F>(fn)(*it->second.connection);
    }

    // Registers the connection; one already under the id is closed without QUIT. With an owner whose
    // profile is no longer the open one, the connection is closed instead and "No active profile" thrown.
    void insert(const std::string& session_id, std::unique_ptr<FtpConnection> connection,
                const FtpSessionOwner* owner = nullptr);
    // Removes the id's entry, says QUIT (its failure ignored) and closes. An unknown id is no error.
    void disconnect(const std::string& session_id);
    // Ends every session connected under `profile` (logout, or another profile opened).
    void close_opened_under(const std::shared_ptr<ActiveProfileData>& profile);

private:
    struct Entry {
        std::unique_ptr<FtpConnection> connection;
        std::weak_ptr<ActiveProfileData> owner;
        bool has_owner = false;
    };
    std::mutex lock_;
    std::map<std::string, Entry> sessions_;
};

extern FtpSessions& FTP_SESSIONS;

// Connects, logs in and registers a session in FTP_SESSIONS. Fails with the FTPS text before any
// connection for protocol "ftps", with "Failed to connect: {}" or "Login failed: {}" otherwise.
void connect_ftp_session(const std::string& session_id, const FtpLogin& login, const FtpSessionOwner* owner = nullptr,
                         const FtpLimits& limits = {});

}  // namespace k5::ftp
