// Back-ends that answer a listing without end: an S3 server that never stops paging, and WebDAV collections
// of a million entries. Each listing ends at its limit with an error that names it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <thread>

#include "profile/profile_database.hpp"
#include "support/logged_server.hpp"
#include "support/temp_dir.hpp"
#include "sync/s3_backend.hpp"
#include "sync/sync_service.hpp"
#include "sync/webdav_backend.hpp"

namespace k5::sync {
namespace {

class HostileSyncServer {
public:
    HostileSyncServer()
        : server_({"/usr/bin/python3", std::string(K5_SOURCE_DIR) + "/tests/support/hostile_sync_server.py"},
                  dir_ / "server.log", "listening on ") {}
    std::string url() const { return "http://" + server_.address(); }

private:
    test::TempDir dir_;
    test::LoggedServer server_;
};

std::string error_of(Backend& backend) {
    try {
        backend.list();
    } catch (const AppError& e) {
        return e.detail();
    }
    return "no error";
}

TEST(ListingBounds, EndlessListingsEndAtTheirLimits) {
    HostileSyncServer server;
    auto s3 = [&](const std::string& bucket) {
        return std::make_unique<S3Backend>(S3Place{server.url(), "us-east-1", bucket, "id", SecretText("secret")});
    };
    auto webdav = [&](const std::string& path) {
        return std::make_unique<WebDavBackend>(server.url() + path, "user", SecretText("password"));
    };
    struct Case {
        const char* label;
        std::unique_ptr<Backend> backend;
        std::string error;
    };
    Case cases[] = {
        {"S3 pages without end", s3("endless"), "Sync back-end: the S3 listing goes on past 1,000 pages"},
        {"S3 pages of 1,000 keys", s3("wide"), "Sync back-end: the S3 listing has more than 100,000 entries"},
        {"WebDAV of a million", webdav("/huge/"),
         "Sync back-end: PROPFIND " + server.url() + "/huge/: the answer is larger than 32 MiB"},
        {"WebDAV of 100,001", webdav("/many/"), "Sync back-end: the WebDAV listing has more than 100,000 entries"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_of(*c.backend), c.error);
    }
}

// "Disable sync" waits for no sync in progress: a back-end that takes a minute to answer a listing is left
// at once, and sync is off.
TEST(ListingBounds, DisablingAnswersAtOnceWhileASyncWaitsOnTheBackEnd) {
    HostileSyncServer server;
    test::TempDir dir;
    auto database = ProfileDatabase::open((dir / "profile.db").string());
    auto crypto = std::make_shared<CryptoService>();
    SessionKey key;
    randombytes_buf(key.data(), key.size());
    crypto->set_session_key(std::move(key));
    SyncService sync(database->pool, crypto, SyncTiming{.background = false});
    BackendSettings settings;
    settings.kind = "s3";
    settings.endpoint = server.url();
    settings.region = "us-east-1";
    settings.bucket = "stall";
    settings.key_id = "id";
    settings.secret = SecretText("secret");
    sync.enable(std::move(settings));
    std::thread run([&] { EXPECT_THROW(sync.sync_now(), AppError); });
    for (int i = 0; i < 1000 && sync.status()["running"] != true; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sync.status()["running"], true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the listing's wait
    const auto asked = std::chrono::steady_clock::now();
    sync.disable();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    run.join();
    EXPECT_EQ(sync.status()["enabled"], false);
}

}  // namespace
}  // namespace k5::sync
