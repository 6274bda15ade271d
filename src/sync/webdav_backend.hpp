#pragma once
#include <string>

#include "sync/backend.hpp"
#include "sync/http_client.hpp"

namespace k5::sync {

// A WebDAV collection (Nextcloud, ownCloud, any WebDAV server), reached with a user name and an app
// password. Lists with PROPFIND, stores with PUT under If-None-Match: *, makes the collection with MKCOL.
class WebDavBackend : public Backend {
public:
    // `url` is the collection's address; a missing final "/" is added.
    WebDavBackend(std::string url, std::string user, SecretText password);
    std::vector<std::string> list() override;
    std::vector<std::uint8_t> get(const std::string& name) override;
    void put(const std::string& name, std::span<const std::uint8_t> bytes) override;
    void remove(const std::string& name) override;
    void check() override;
    void stop_when(const std::atomic<bool>* flag) override { http_.stop_when(flag); }

private:
    AppError refused(const std::string& method, const std::string& url, long status) const;

    std::string url_;
    HttpClient http_;
};

}  // namespace k5::sync
