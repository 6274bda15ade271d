#pragma once
#include <memory>
#include <string>

#include "core/json.hpp"
#include "core/secret.hpp"
#include "sync/backend.hpp"

namespace k5::sync {

// Where a profile syncs to, as the user typed it. `secret` is the WebDAV app password or the S3 secret key.
struct BackendSettings {
    std::string kind;  // "folder", "webdav", "s3"
    std::string folder;
    std::string url;
    std::string user;
    std::string endpoint;
    std::string region;
    std::string bucket;
    std::string key_id;
    SecretText secret;
};

// The settings without their secret, as stored and shown: {"kind", and the fields of that kind}.
Json settings_json(const BackendSettings& settings);
// Throws AppError InvalidInput for an unknown kind.
BackendSettings settings_from_json(const Json& json, SecretText secret);
// The back-end the settings name; throws the back-end error for settings it cannot use.
std::unique_ptr<Backend> make_backend(const BackendSettings& settings);

}  // namespace k5::sync
