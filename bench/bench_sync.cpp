// The profile's sync against a WebDAV server on loopback (rclone serve webdav): the first sync of a profile
// with N servers and N vault notes (enable and sync) against `rclone copy` of the same objects to the same
// server, a second machine joining (reading them all and writing them into its profile) against `rclone copy`
// of them from the server, a one-change sync (its calls on the server and our own time beside them), and peak
// memory growth.
// Usage: bench_sync [N=10000]
#include <sodium.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "profile/profile_database.hpp"
#include "support/sync_test_servers.hpp"
#include "support/temp_dir.hpp"
#include "sync/sync_service.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace k5;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long peak_rss_kib() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void fill_profile(db::Pool& pool, const CryptoService& crypto, int n) {
    pool.transaction([&](db::Connection& tx) {
        tx.execute("INSERT INTO vault_projects (id, name) VALUES ('p', 'Bench')");
        for (int i = 0; i < n; ++i) {
            const auto id = std::to_string(i);
            tx.execute(
                "INSERT INTO servers (id, name, host, port, username, auth_type, encrypted_password) "
                "VALUES (?, ?, ?, 22, 'ops', 'password', ?)",
                "s" + id, "server-" + id, "host-" + id + ".example.net", crypto::encrypt(crypto, "pw-" + id));
            tx.execute("INSERT INTO vault_notes (id, project_id, title, content) VALUES (?, 'p', ?, ?)", "n" + id,
                       "note " + id, std::string(200, 'x'));
        }
    });
}

sync::BackendSettings webdav_of(const test::WebDavTestServer& server) {
    sync::BackendSettings webdav;
    webdav.kind = "webdav";
    webdav.url = server.url() + "k5";
    webdav.user = test::WebDavTestServer::kUser;
    webdav.secret = SecretText(test::WebDavTestServer::kPassword);
    return webdav;
}

// `rclone copy` between a local folder and the server (either way: one side names a local path, the other
// ":webdav:<folder>"), its password given as rclone wants it (obscured).
double rclone_copy(const std::string& from, const test::WebDavTestServer& server, const std::string& to) {
    const std::string obscure = "rclone obscure '" + std::string(test::WebDavTestServer::kPassword) + "'";
    FILE* p = ::popen(obscure.c_str(), "r");
    char buf[256] = {};
    if (!p || !std::fgets(buf, sizeof buf, p)) std::exit(1);
    ::pclose(p);
    std::string pass(buf);
    pass.erase(pass.find_last_not_of("\n") + 1);
    const std::string cmd = "rclone copy --config /dev/null '" + from + "' '" + to + "' --webdav-url '" + server.url() +
                            "' --webdav-user " + test::WebDavTestServer::kUser + " --webdav-pass '" + pass +
                            "' --transfers 4";
    const auto start = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::exit(1);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (sodium_init() < 0) return 1;
    test::TempDir dir;
    test::WebDavTestServer server;
    auto database = ProfileDatabase::open((dir / "profile.db").string());
    auto crypto = std::make_shared<CryptoService>();
    SessionKey key;
    randombytes_buf(key.data(), key.size());
    crypto->set_session_key(std::move(key));
    fill_profile(*database->pool, *crypto, n);
    sync::SyncService service(database->pool, crypto, sync::SyncTiming{.background = false});

    const long rss_before = peak_rss_kib();
    auto start = Clock::now();
    const auto code = service.enable(webdav_of(server));
    const auto first = service.sync_now();
    const double ours = seconds_since(start);
    const long rss_growth = peak_rss_kib() - rss_before;

    std::uintmax_t bytes = 0, objects = 0;
    for (const auto& e : fs::directory_iterator(server.root() / "k5")) {
        bytes += e.file_size();
        ++objects;
    }
    fs::copy(server.root() / "k5", dir / "objects");
    const double rclone = rclone_copy((dir / "objects").string(), server, ":webdav:rclone-copy");
    std::printf(
        "first sync of %d servers and %d notes: %.2f s (%ju objects, %.1f MiB, %zu calls); "
        "rclone copy of the same objects: %.2f s; ratio %.2f (goal <= 1.0)\n",
        n, n, ours, objects, static_cast<double>(bytes) / (1 << 20), first.requests, rclone, ours / rclone);
    std::printf("peak memory growth over the first sync: %.1f MiB\n", static_cast<double>(rss_growth) / 1024);

    {
        auto joining = ProfileDatabase::open((dir / "joining.db").string());
        sync::SyncService second(joining->pool, crypto, sync::SyncTiming{.background = false});
        start = Clock::now();
        second.join(webdav_of(server), code.view());
        const auto joined = second.sync_now();
        const double taken = seconds_since(start);
        const auto servers = joining->pool->query_scalar<int>("SELECT COUNT(*) FROM servers");
        const double down = rclone_copy(":webdav:k5", server, (dir / "downloaded").string());
        std::printf(
            "a second machine joining: %.2f s (%zu objects read, %d servers written, %zu calls); "
            "rclone copy of the objects from the server: %.2f s; ratio %.2f (goal <= 1.0)\n",
            taken, joined.received, servers, joined.requests, down, taken / down);
    }

    for (int round = 0; round < 3; ++round) {
        database->pool->execute("UPDATE servers SET name = ? WHERE id = 's1'", "renamed " + std::to_string(round));
        start = Clock::now();
        const auto one = service.sync_now();
        const double total = seconds_since(start);
        const double own = total - std::chrono::duration<double>(one.backend_time).count();
        std::printf("one-change sync: %.1f ms, %zu calls on the server, %.1f ms our own (goal: 1-2 calls, < 50 ms)\n",
                    total * 1000, one.requests, own * 1000);
    }
    return 0;
}
