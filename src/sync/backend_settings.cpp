/*
 * Converts sync back-end settings to and from JSON and builds the Backend they name. settings_json
 * writes the kind plus only that kind's fields and never the secret, and any kind other than
 * folder or webdav is written with the S3 fields. settings_from_json accepts only the three kinds,
 * reads every field whatever the kind, and takes the secret separately.
 */
#include "sync/backend_settings.hpp"

#include "sync/folder_backend.hpp"
#include "sync/s3_backend.hpp"
#include "sync/webdav_backend.hpp"

namespace k5::sync {
namespace {

std::string text_at(const Json& j, const char* name) {
    // A missing or non-string field reads as the empty string.
    return j.contains(name) && j[name].is_string() ? j[name].get<std::string>() : "";
}

}  // namespace

Json settings_json(const BackendSettings& s) {
    if (s.kind == "folder") return {{"kind", s.kind}, {"folder", s.folder}};
    if (s.kind == "webdav") return {{"kind", s.kind}, {"url", s.url}, {"user", s.user}};
    return {
        {"kind", s.kind}, {"endpoint", s.endpoint}, {"region", s.region}, {"bucket", s.bucket}, {"keyId", s.key_id}};
}

BackendSettings settings_from_json(const Json& j, SecretText secret) {
    BackendSettings s;
    s.kind = text_at(j, "kind");
    if (s.kind != "folder" && s.kind != "webdav" && s.kind != "s3")
        throw AppError::invalid_input("Unknown sync back-end: choose a folder, WebDAV or S3");
    s.folder = text_at(j, "folder");
    s.url = text_at(j, "url");
    s.user = text_at(j, "user");
    s.endpoint = text_at(j, "endpoint");
    s.region = text_at(j, "region");
    s.bucket = text_at(j, "bucket");
    s.key_id = text_at(j, "keyId");
    s.secret = std::move(secret);
    return s;
}

std::unique_ptr<Backend> make_backend(const BackendSettings& s) {
    if (s.kind == "folder") {
        // The folder must be absolute: "backup" and "" throw, while "/mnt/sync" is accepted.
        if (s.folder.empty() || s.folder.front() != '/') throw backend_error("the folder must be an absolute path");
        return std::make_unique<FolderBackend>(s.folder);
    }
    // The secret is cloned, so the settings keep their own copy.
    if (s.kind == "webdav") return std::make_unique<WebDavBackend>(s.url, s.user, s.secret.clone());
    // Every kind other than folder and webdav ends up here. settings_from_json admits only "s3"
    // besides those two.
    return std::make_unique<S3Backend>(S3Place{s.endpoint, s.region, s.bucket, s.key_id, s.secret.clone()});
}

}  // namespace k5::sync
