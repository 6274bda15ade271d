#pragma once
// A real WebDAV server for tests: Debian's rclone ("rclone serve webdav") on 127.0.0.1, on a port it picks,
// serving a private temporary folder with a user name and password.
#include <filesystem>
#include <string>

#include "support/logged_server.hpp"
#include "support/peer_programs.hpp"
#include "support/temp_dir.hpp"

namespace k5::test {

class WebDavTestServer {
public:
    static constexpr const char* kUser = "k5sync";
    static constexpr const char* kPassword = "app password 1";

    // Empty when the server can run here; otherwise what is missing.
    static std::string unavailable_reason() { return missing_program("/usr/bin/rclone", "rclone"); }

    WebDavTestServer()
        : root_((std::filesystem::create_directory(dir_ / "root"), dir_ / "root")),
          server_({"/usr/bin/rclone", "serve", "webdav", root_.string(), "--addr", "127.0.0.1:0", "--user", kUser,
                   "--pass", kPassword, "--config", "/dev/null"},
                  dir_ / "server.log", "started on ") {}

    // "http://127.0.0.1:<port>/"
    const std::string& url() const { return server_.address(); }
    // The folder the server serves.
    const std::filesystem::path& root() const { return root_; }

private:
    TempDir dir_;
    std::filesystem::path root_;
    LoggedServer server_;
};

// A real S3-compatible server for tests: s3rver (npm, installed into tests/peers/s3 by scripts/install-deps)
// on 127.0.0.1, on a port it picks, with the bucket "k5" and s3rver's own test account.
class S3TestServer {
public:
    static constexpr const char* kBucket = "k5";
    static constexpr const char* kKeyId = "S3RVER";
    static constexpr const char* kSecret = "S3RVER";

    // Empty when the server can run here; otherwise what is missing.
    static std::string unavailable_reason() {
        if (auto why = missing_program("/usr/bin/node", "nodejs"); !why.empty()) return why;
        if (!std::filesystem::exists(script())) return script() + " is missing (run scripts/install-deps)";
        return {};
    }

    S3TestServer()
        : server_({"/usr/bin/node", script(), "-d", dir_.path().string(), "-a", "127.0.0.1", "-p", "0",
                   "--configure-bucket", kBucket},
                  dir_ / "server.log", "S3rver listening on ") {}

    // "http://127.0.0.1:<port>"
    std::string endpoint() const { return "http://" + server_.address(); }
    // The folder the bucket's objects are kept in.
    std::filesystem::path bucket_folder() const { return dir_.path() / kBucket; }

private:
    static std::string script() { return K5_SOURCE_DIR "/tests/peers/s3/node_modules/s3rver/bin/s3rver.js"; }

    TempDir dir_;
    LoggedServer server_;
};

}  // namespace k5::test
