// The transfer queue through the real dispatcher against real sshd: pause, a restart of the app and resume;
// a connection cut under a download and resumed; server to server; the refusals.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "support/delay_relay.hpp"
#include "support/ftp_test_server.hpp"
#include "unit/sftp/sftp_fixture.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::read_file;
using test::SshdServer;
using test::write_shared;
namespace fs = std::filesystem;

// Kept in one place because SetUp creates the profile with it and restart() must unlock that same
// profile again.
const char* kProfilePassword = "Passw0rdX";
// At kSlow, 6,000,000 bytes take about 4 s, so a quarter (1,500,000 bytes) is reached about 1 s
// in, leaving time to pause before the copy ends.
constexpr std::size_t kSize = 6'000'000;
constexpr std::uint64_t kSlow = 1'500'000;  // bytes per second while a test needs the copy under way

// Each test gets its own temporary tree, its own sshd, a harness on a fresh data directory, an
// unlocked profile and one saved server pointing straight at that sshd.
class TransferQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before any directory or server is made.
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        ::chmod(tmp.path().c_str(), 0755);
        remote = tmp / "remote";
        local = tmp / "local";
        // The 0777 given to remote just below lets any account, not only the test's own, create
        // files in it.
        fs::create_directories(remote);
        fs::create_directories(local);
        ::chmod(remote.c_str(), 0777);
        server = std::make_unique<SshdServer>();
        h = std::make_unique<test::CommandHarness>(tmp / "data");
        // The host key goes into the harness's own known_hosts, so this must follow the creation
        // of h, whose data directory it names.
        server->trust_in(h->data_dir() / "known_hosts");
        // The profile id is kept because restart() loads this profile again by id.
        profile = h->ok("create_profile",
                        {{"displayName", "Work"}, {"password", kProfilePassword}, {"migrateLegacy", false}})["id"]
                      .get<std::string>();
        // Authentication comes before create_server; the last test shows queue commands failing on
        // a locked profile.
        ASSERT_EQ(h->ok("authenticate", {{"password", kProfilePassword}}), Json(true));
        // server_id is the direct server; the tests that need delays or cuts save a second server
        // through a relay.
        server_id = add_server(server->port());
    }

    // The port overrides the one sshd_server_input gives, so the same login can be aimed at a
    // relay instead of the sshd itself.
    std::string add_server(std::uint16_t port, const std::string& name = "loopback") {
        Json input = test::sshd_server_input(*server, name);
        input["port"] = port;
        return h->ok("create_server", {{"server", input}})["id"].get<std::string>();
    }
    // A saved server reached through the relay, whose address is another host as known_hosts sees it,
    // with the same key.
    std::string relayed_server(const bench::DelayRelay& relay) {
        // The sshd's known_hosts lines are copied with ":<sshd port> " rewritten to ":<relay port>
        // ", e.g. ":2222 " becomes ":40000 ", so the relay's address is trusted with the same key.
        std::string lines = server->known_hosts_lines();
        std::string at = ":" + std::to_string(server->port()) + " ";
        // The search resumes one past the replacement, which begins with ":", so the text just
        // written is not matched again.
        for (auto p = lines.find(at); p != std::string::npos; p = lines.find(at, p + 1))
            lines.replace(p, at.size(), ":" + std::to_string(relay.port()) + " ");
        // Appended, so the direct server's entries stay valid alongside the relayed ones.
        std::ofstream(h->data_dir() / "known_hosts", std::ios::app) << lines;
        return add_server(relay.port(), "relayed");
    }
    // `name` called on another thread, while the test acts on it from the queue.
    std::future<test::Answer> in_background(const std::string& name, Json args) {
        // name and args are captured by copy because the call runs after this frame returns; a
        // dropped std::async future waits in its destructor for the call to end.
        return std::async(std::launch::async, [this, name, args] { return h->call(name, args); });
    }
    // Each call sends settings naming only this one server's limit; zero leaves speedLimits empty.
    void limit(const std::string& server, std::uint64_t bytes_per_second) {
        Json limits = Json::object();
        if (bytes_per_second) limits[server] = bytes_per_second;
        h->ok("transfer_queue_save_settings", {{"settings", {{"maxRunning", 3}, {"speedLimits", limits}}}});
    }
    Json sftp(const std::string& server, const fs::path& p) {
        return {{"kind", "sftp"}, {"serverId", server}, {"path", p.string()}};
    }
    static Json on_disk(const fs::path& p) { return {{"kind", "local"}, {"path", p.string()}}; }
    std::string add(const Json& from, const Json& to, bool folder = false) {
        return h->ok("transfer_queue_add", {{"source", from}, {"destination", to}, {"folder", folder}})
            .get<std::string>();
    }
    // A linear search over the whole list; an unknown id yields a null Json, which wait_for treats
    // as not ready.
    Json entry(const std::string& id) {
        Json list = h->ok("transfer_queue_list");
        for (const auto& e : list["entries"])
            if (e["id"] == id) return e;
        return Json();
    }
    // The entry once `done` holds for it; fails the test after 60 s.
    Json wait_for(const std::string& id, const std::function<bool(const Json&)>& done) {
        // On timeout the last entry read is returned, possibly null, and the caller's assertion on
        // its state then fails with the dump.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            Json e = entry(id);
            // A null entry (not yet listed) never reaches done, so a missing id just polls until
            // the deadline.
            if ((e.is_object() && done(e)) || std::chrono::steady_clock::now() > until) return e;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Json wait_state(const std::string& id, const std::string& state) {
        // A missing state reads as "", so it never matches.
        return wait_for(id, [&](const Json& e) { return e.value("state", "") == state; });
    }
    Json wait_bytes(const std::string& id, std::uint64_t bytes) {
        // The condition is at least, not equal, since progress jumps by whole chunks.
        return wait_for(id, [&](const Json& e) { return e.value("bytes", std::uint64_t{0}) >= bytes; });
    }
    // Another start of the app on the same data: the profile loaded and unlocked again.
    void restart() {
        fs::path data = h->data_dir();
        // The old harness is destroyed before the new one opens the same data directory, so the
        // two never run at once.
        h.reset();
        h = std::make_unique<test::CommandHarness>(data);
        h->ok("load_profile", {{"id", profile}});
        // An ASSERT here only returns from restart(); the calling test goes on after a failure.
        ASSERT_EQ(h->ok("authenticate", {{"password", kProfilePassword}}), Json(true));
    }

    // Declared first, so destroyed last: the harness and the sshd stop before the temporary tree
    // is removed.
    test::TempDir tmp;
    fs::path remote, local;
    std::unique_ptr<SshdServer> server;
    std::unique_ptr<test::CommandHarness> h;
    std::string profile, server_id;
};

TEST_F(TransferQueueTest, PausedTransferContinuesAfterARestartByteExact) {
    struct Case {
        const char* name;
        bool download;
    };
    for (const Case& c : {Case{"download", true}, Case{"upload", false}}) {
        SCOPED_TRACE(c.name);
        // Different seeds give each direction its own bytes.
        std::string data = test::random_bytes(kSize, c.download ? 3 : 4);
        fs::path remote_file = remote / (std::string(c.name) + ".bin");
        fs::path local_file = local / (std::string(c.name) + ".bin");
        if (c.download)
            write_shared(remote_file, data);
        else
            test::write_file(local_file.string(), data);
        // Throttled so the copy is still under way when the quarter mark is reached and the pause
        // is sent.
        limit(server_id, kSlow);
        std::string id = c.download ? add(sftp(server_id, remote_file), on_disk(local_file))
                                    : add(on_disk(local_file), sftp(server_id, remote_file));
        wait_bytes(id, kSize / 4);
        ASSERT_EQ(h->ok("transfer_queue_pause", {{"id", id}}), Json(true));
        Json paused = wait_state(id, "paused");
        ASSERT_EQ(paused["state"], "paused");
        // A download keeps its bytes in local_file + ".k5part"; an upload grows the remote file in
        // place, so that file is measured instead.
        std::uint64_t kept = c.download ? fs::file_size(local_file.string() + ".k5part") : fs::file_size(remote_file);
        EXPECT_GT(kept, 0u);
        EXPECT_LT(kept, kSize);
        // The final name appears only when the download is complete.
        if (c.download) EXPECT_FALSE(fs::exists(local_file));

        restart();
        Json after = entry(id);
        // The paused state and the pause ability both survive the restart, unlike file-manager
        // entries, which report canPause false.
        EXPECT_EQ(after["state"], "paused");
        EXPECT_EQ(after["canPause"], true);
        // The limit set before the restart is lifted so the resumed copy finishes quickly.
        limit(server_id, 0);
        ASSERT_EQ(h->ok("transfer_queue_resume", {{"id", id}}), Json(true));
        Json done = wait_state(id, "done");
        ASSERT_EQ(done["state"], "done") << done.dump();
        // The byte count covers the whole file, including what was copied before the pause.
        EXPECT_EQ(done["bytes"], kSize);
        EXPECT_EQ(read_file(c.download ? local_file : remote_file), data);
        EXPECT_FALSE(fs::exists(local_file.string() + ".k5part"));
    }
}

// A download whose connection the network cuts: it tries again by itself and goes on from its part; a
// second one, whose server then refuses the login, stops trying at once, and a retry by hand finishes it.
TEST_F(TransferQueueTest, DownloadCutByTheNetworkResumesFromItsPart) {
    // No delay: this relay only serves to cut the connection on demand.
    bench::DelayRelay relay(server->port(), std::chrono::milliseconds(0));
    std::string through = relayed_server(relay);
    // Larger than what a download keeps on its way (4 MiB), so the cut meets bytes still to come.
    constexpr std::size_t kBig = 32'000'000;
    // At 4 × kSlow (6,000,000 B/s) a quarter of kBig, 8,000,000 bytes, arrives about 1.3 s in, and
    // the cut lands with most of the file still to come.
    auto cut_under = [&](const std::string& name, int seed) {
        std::string data = test::random_bytes(kBig, seed);
        write_shared(remote / name, data);
        limit(through, 4 * kSlow);
        std::string id = add(sftp(through, remote / name), on_disk(local / name));
        wait_bytes(id, kBig / 4);
        relay.cut();
        return std::make_pair(id, data);
    };

    auto [id, data] = cut_under("cut.bin", 5);
    // retryAt turning into a string marks the retry being scheduled; the entry stays "running"
    // meanwhile.
    Json waiting = wait_for(id, [](const Json& e) { return e["retryAt"].is_string(); });
    EXPECT_EQ(waiting["state"], "running");
    EXPECT_THAT(waiting["error"].get<std::string>(), ::testing::HasSubstr("Connection lost, trying again (1 of 5)"));
    // The limit is lifted so the automatic retry finishes well inside the 60 s wait.
    limit(through, 0);
    Json done = wait_state(id, "done");
    ASSERT_EQ(done["state"], "done") << done.dump();
    EXPECT_GE(done["retries"], 1);
    // The retry message is cleared once the download succeeds.
    EXPECT_EQ(done["error"], nullptr);
    EXPECT_EQ(read_file(local / "cut.bin"), data);

    Json refused = test::sshd_server_input(*server, "relayed");
    refused["port"] = relay.port();
    refused["password"] = "not-the-password";
    // From here on, only a new login through the relay fails: the second download starts on the
    // connection already open and meets the refusal only after the cut.
    h->ok("update_server", {{"id", through}, {"server", refused}});  // the open connection stays logged in
    auto [again, more] = cut_under("refused.bin", 6);
    Json failed = wait_state(again, "failed");
    ASSERT_EQ(failed["state"], "failed") << failed.dump();
    // Exactly one attempt after the cut: a refused login ends retrying at once instead of going on
    // to 5.
    EXPECT_EQ(failed["retries"], 1);
    EXPECT_THAT(failed["error"].get<std::string>(), ::testing::Not(::testing::HasSubstr("trying again")));
    // The part survives the failure, so the manual retry has something to continue from.
    std::uint64_t kept = fs::file_size(local / "refused.bin.k5part");
    EXPECT_GE(kept, kBig / 4);
    EXPECT_LT(kept, kBig);

    // cut_under set the limit again, so it is lifted once more.
    limit(through, 0);
    Json fixed = test::sshd_server_input(*server, "relayed");
    fixed["port"] = relay.port();
    h->ok("update_server", {{"id", through}, {"server", fixed}});
    // A retry by hand, after the good password is restored, continues from the kept part and
    // finishes the file.
    ASSERT_EQ(h->ok("transfer_queue_retry", {{"id", again}}), Json(true));
    Json finished = wait_state(again, "done");
    ASSERT_EQ(finished["state"], "done") << finished.dump();
    EXPECT_EQ(read_file(local / "refused.bin"), more);
}

// Not recursive; every entry counts, .k5part files and subfolders included.
std::size_t files_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Runs of their own calls paused from the queue: a folder sync (then a restart of the app) and a file
// manager's folder download, each many small files through a link of 20 ms a round trip, long enough
// to pause on its way. Resumed, each ends as if it had never stopped.
TEST_F(TransferQueueTest, SyncAndFileManagerRunsPauseFromTheQueue) {
    bench::DelayRelay relay(server->port(), std::chrono::milliseconds(20));
    std::string through = relayed_server(relay);
    // 300 files at 20 ms a round trip, each taking its own round trips, keep the run long enough
    // to pause it while it is still in progress.
    constexpr int kFiles = 300;
    // Past what a sync sends in batches, so each file takes its own round trips and the run lasts.
    constexpr std::size_t kFileSize = RemoteFiles::kBatchFile + 1;
    fs::path tree = local / "tree", mirror = remote / "mirror", down = local / "down";
    for (int i = 0; i < kFiles; ++i)
        test::write_file(tree / ("f" + std::to_string(i) + ".bin"), test::random_bytes(kFileSize, 20 + i));
    fs::create_directories(mirror);
    ::chmod(mirror.c_str(), 0777);
    // A null serverId makes the left side this machine; the right side goes through the delaying
    // relay.
    Json sides{{"left", {{"serverId", nullptr}, {"path", tree.string()}}},
               {"right", {{"serverId", through}, {"path", mirror.string()}}}};
    // The compareId names the stored comparison, which folder_sync_run then executes by that id.
    auto compare = [&](const char* id) {
        Json args = sides;
        args["compareId"] = id;
        return h->ok("folder_compare", args);
    };
    // get() blocks until the background call returns; a pause from the queue makes the caller's
    // own call fail with "Transfer paused", while the entry stays pausable.
    auto paused_from_queue = [&](const std::string& id, std::future<test::Answer>& call) {
        wait_bytes(id, 1);
        ASSERT_EQ(h->ok("transfer_queue_pause", {{"id", id}}), Json(true));
        test::Answer answer = call.get();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error(), "Transfer paused");
        Json e = wait_state(id, "paused");
        EXPECT_EQ(e["state"], "paused");
        EXPECT_EQ(e["tracked"], false);
        EXPECT_EQ(e["canPause"], true);
    };
    auto resumed = [&](const std::string& id) {
        ASSERT_EQ(h->ok("transfer_queue_resume", {{"id", id}}), Json(true));
        Json done = wait_state(id, "done");
        ASSERT_EQ(done["state"], "done") << done.dump();
    };

    // The mirror starts empty, so the plan holds one action per file.
    ASSERT_EQ(compare("c1")["plan"]["actions"].size(), std::size_t{kFiles});
    // The transferId makes this sync's run an entry in the queue under "s1".
    auto sync = in_background("folder_sync_run", {{"compareId", "c1"}, {"transferId", "s1"}});
    paused_from_queue("s1", sync);
    // Fewer than all the files arrived, which shows the pause came mid-run.
    EXPECT_LT(files_in(mirror), std::size_t{kFiles});
    // After the restart no caller waits on the run, and the queue alone resumes it.
    restart();
    resumed("s1");
    // 300 × (kBatchFile + 1) bytes: everything, including files copied before the pause.
    EXPECT_EQ(entry("s1")["bytes"], kFiles * kFileSize);
    // A sample of every 37th file: 0, 37, … 296, which makes 9 files.
    for (int i = 0; i < kFiles; i += 37) {
        std::string name = "f" + std::to_string(i) + ".bin";
        EXPECT_EQ(read_file(mirror / name), read_file(tree / name)) << name;
    }
    // A fresh comparison finding nothing to do shows the mirror matches the tree.
    EXPECT_EQ(compare("c2")["plan"]["actions"].size(), 0u);

    std::string session = h->ok("ssh_connect", {{"serverId", through}}).get<std::string>();
    auto download = in_background(
        "sftp_download_dir",
        {{"sessionId", session}, {"remoteDir", mirror.string()}, {"localDir", down.string()}, {"transferId", "d1"}});
    paused_from_queue("d1", download);
    // What the paused run had finished stays as it is: the resume passes over it, not downloading it again.
    std::map<std::string, ino_t> finished;
    for (const auto& f : fs::directory_iterator(down)) {
        struct stat st {};
        std::string name = f.path().filename().string();
        // Files that still have a part beside them, and the parts themselves, are left out, so
        // only completed files are recorded.
        if (!fs::exists(f.path().string() + ".k5part") && name.find(".k5part") == std::string::npos &&
            ::stat(f.path().c_str(), &st) == 0)
            finished[name] = st.st_ino;
    }
    // At least one file must have finished before the pause, or the inode check below proves
    // nothing.
    EXPECT_FALSE(finished.empty());
    resumed("d1");
    for (const auto& [name, inode] : finished) {
        struct stat st {};
        ASSERT_EQ(::stat((down / name).c_str(), &st), 0) << name;
        // An unchanged inode shows the file was neither written again nor replaced by a renamed
        // new part.
        EXPECT_EQ(st.st_ino, inode) << name;
    }
    // Exactly 300 entries, so no .k5part was left behind.
    EXPECT_EQ(files_in(down), std::size_t{kFiles});
    for (int i = 0; i < kFiles; i += 37) {
        std::string name = "f" + std::to_string(i) + ".bin";
        EXPECT_EQ(read_file(down / name), read_file(tree / name)) << name;
    }
}

TEST_F(TransferQueueTest, CancelRemovesThePartAndHistoryClears) {
    std::string data = test::random_bytes(kSize, 6);
    write_shared(remote / "gone.bin", data);
    limit(server_id, kSlow);
    std::string id = add(sftp(server_id, remote / "gone.bin"), on_disk(local / "gone.bin"));
    // The wait for the first byte ensures the cancel hits a copy that is running.
    wait_bytes(id, 1);
    ASSERT_EQ(h->ok("transfer_queue_cancel", {{"id", id}}), Json(true));
    EXPECT_EQ(wait_state(id, "cancelled")["state"], "cancelled");
    EXPECT_FALSE(fs::exists(local / "gone.bin.k5part"));
    EXPECT_FALSE(fs::exists(local / "gone.bin"));
    // An entry already cancelled cannot be cancelled again, so the second call answers false.
    EXPECT_EQ(h->ok("transfer_queue_cancel", {{"id", id}}), Json(false));

    // One entry is removed, the cancelled one, and none remain.
    EXPECT_EQ(h->ok("transfer_queue_clear"), Json(1));
    EXPECT_TRUE(h->ok("transfer_queue_list")["entries"].empty());
}

TEST_F(TransferQueueTest, ServerToServerStreamsFilesAndFolders) {
    // Trusted in the same known_hosts as the first server, so both servers' host checks pass.
    SshdServer second;
    second.trust_in(h->data_dir() / "known_hosts");
    std::string other = add_server(second.port(), "second");
    fs::path far = tmp / "far";
    fs::create_directories(far);
    ::chmod(far.c_str(), 0777);

    std::string data = test::random_bytes(kSize, 8);
    write_shared(remote / "one.bin", data);
    write_shared(remote / "tree/a.txt", "alpha");
    write_shared(remote / "tree/sub/b.bin", test::random_bytes(100'000, 9));
    // An empty file must still be created at the far end.
    write_shared(remote / "tree/sub/deeper/c.txt", "");

    std::string file = add(sftp(server_id, remote / "one.bin"), sftp(other, far / "one.bin"));
    std::string tree = add(sftp(server_id, remote / "tree"), sftp(other, far / "tree"), true);
    ASSERT_EQ(wait_state(file, "done")["state"], "done") << entry(file).dump();
    ASSERT_EQ(wait_state(tree, "done")["state"], "done") << entry(tree).dump();
    EXPECT_EQ(read_file(far / "one.bin"), data);
    EXPECT_EQ(read_file(far / "tree/a.txt"), "alpha");
    EXPECT_EQ(read_file(far / "tree/sub/b.bin"), read_file(remote / "tree/sub/b.bin"));
    EXPECT_TRUE(fs::exists(far / "tree/sub/deeper/c.txt"));
    // 100,005 = 5 bytes of "alpha" + 100,000 + 0 for the empty file.
    EXPECT_EQ(entry(tree)["total"], 100'005);
}

// A destination ending in "/" is the folder to copy into; a copy that fails names the file it was on.
TEST_F(TransferQueueTest, ServerToServerIntoAFolderAndAFailureNamesTheFile) {
    SshdServer second;
    second.trust_in(h->data_dir() / "known_hosts");
    std::string other = add_server(second.port(), "second");
    fs::path far = tmp / "far";
    fs::create_directories(far / "inbox");
    ::chmod(far.c_str(), 0777);
    ::chmod((far / "inbox").c_str(), 0777);
    write_shared(remote / "one.txt", "one");
    write_shared(remote / "tree/a.txt", "alpha");
    struct Case {
        std::string what, from, to;
        bool folder;
        fs::path lands;     // where the copy is once done
        std::string error;  // else what the failure says
    };
    // "none" is never created, so the third copy fails; its message names both paths, followed by
    // the reason.
    const std::vector<Case> cases = {
        {"a file into a folder", "one.txt", "inbox/", false, far / "inbox/one.txt", ""},
        {"a folder into a folder", "tree/", "inbox/", true, far / "inbox/tree/a.txt", ""},
        {"a file to a folder that is not there",
         "one.txt",
         "none/one.txt",
         false,
         {},
         "Failed to copy " + (remote / "one.txt").string() + " to " + (far / "none/one.txt").string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string id = add(sftp(server_id, remote / c.from), sftp(other, far / c.to), c.folder);
        // Either final state ends the wait, so the failing case does not sit out the 60 s.
        Json e = wait_for(id, [](const Json& e) { return e["state"] == "done" || e["state"] == "failed"; });
        if (c.error.empty()) {
            EXPECT_EQ(e["state"], "done") << e.dump();
            EXPECT_TRUE(fs::exists(c.lands)) << c.lands;
        } else {
            EXPECT_EQ(e["state"], "failed");
            EXPECT_THAT(e["error"].get<std::string>(), ::testing::HasSubstr(c.error));
        }
    }
    // The entry names the file it makes.
    std::string again = add(sftp(server_id, remote / "one.txt"), sftp(other, far / "inbox/"));
    // The destination in the entry already holds the resolved file path before the copy is done.
    EXPECT_EQ(entry(again)["destination"]["path"], (far / "inbox/one.txt").string());
    EXPECT_EQ(wait_state(again, "done")["state"], "done");
}

// The speed limit of a server holds its file manager's transfers too, as the queue's own.
TEST_F(TransferQueueTest, FileManagerTransfersKeepTheSpeedLimit) {
    constexpr std::uint64_t kRate = 1'000'000;
    write_shared(remote / "big.bin", test::random_bytes(3'000'000, 11));
    limit(server_id, kRate);
    std::string session = h->ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    // Timed from just before the call: 3,000,000 bytes at 1,000,000 B/s less the 0.25 s burst is
    // about 2.75 s, so the 2.5 s floor leaves a margin.
    auto began = std::chrono::steady_clock::now();
    // The file-manager download blocks until the whole file is written.
    h->ok("sftp_download_file", {{"sessionId", session},
                                 {"remotePath", (remote / "big.bin").string()},
                                 {"localPath", (local / "big.bin").string()},
                                 {"transferId", "limited"}});
    // 3 MB at 1 MB/s: close to 3 s; the bucket lets a quarter of a second through at once.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(2500));
    EXPECT_EQ(read_file(local / "big.bin"), read_file(remote / "big.bin"));
}

// Between an FTP server and an SFTP one the bytes pass through a private folder here, gone once done.
TEST_F(TransferQueueTest, FtpAndSftpCopiesPassThroughThisMachine) {
    test::FtpTestServer ftp;
    Json input{{"name", "ftp"},
               {"host", "127.0.0.1"},
               {"port", ftp.port()},
               {"username", test::FtpTestServer::kUser},
               {"password", test::FtpTestServer::kPassword},
               {"authType", "password"},
               {"protocol", "ftp"}};
    // Saved like any server, with "ftp" as its protocol.
    std::string ftp_id = h->ok("create_server", {{"server", input}})["id"].get<std::string>();
    auto on_ftp = [&](const std::string& path) { return Json{{"kind", "ftp"}, {"serverId", ftp_id}, {"path", path}}; };
    std::string data = test::random_bytes(3'000'000, 11), back = test::random_bytes(1'000'000, 12);
    test::write_file(ftp.root() / "in.bin", data);
    test::write_file(ftp.root() / "tree" / "a.txt", "alpha");
    test::write_file(ftp.root() / "tree" / "sub" / "b.bin", back);
    // The same bytes as tree/sub/b.bin, this time as the source for the SFTP-to-FTP direction.
    write_shared(remote / "back.bin", back);

    // Paused on its way and resumed: the half fetched here stays in the entry's private folder meanwhile.
    limit(ftp_id, kSlow);
    std::string file = add(on_ftp("/in.bin"), sftp(server_id, remote / "from_ftp.bin"));
    // An eighth of 3,000,000 bytes is 375,000, reached about 0.25 s in at the FTP server's limit.
    wait_bytes(file, data.size() / 8);
    ASSERT_EQ(h->ok("transfer_queue_pause", {{"id", file}}), Json(true));
    ASSERT_EQ(wait_state(file, "paused")["state"], "paused");
    // The staging folder of each entry is named after its id inside the data directory.
    fs::path staging = h->data_dir() / "transfer_staging";
    EXPECT_FALSE(fs::is_empty(staging / file));
    // The mode is exactly 0700: owner bits only, none for group or others.
    EXPECT_EQ(fs::status(staging / file).permissions() & fs::perms::all, fs::perms::owner_all);
    limit(ftp_id, 0);
    ASSERT_EQ(h->ok("transfer_queue_resume", {{"id", file}}), Json(true));
    std::string tree = add(on_ftp("/tree"), sftp(server_id, remote / "tree"), true);
    std::string to_ftp = add(sftp(server_id, remote / "back.bin"), on_ftp("/back.bin"));
    for (const auto& id : {file, tree, to_ftp}) {
        Json done = wait_state(id, "done");
        ASSERT_EQ(done["state"], "done") << done.dump();
    }
    EXPECT_EQ(read_file(remote / "from_ftp.bin"), data);
    // The final count covers all 3,000,000 bytes, including the half kept across the pause.
    EXPECT_EQ(entry(file)["bytes"], data.size());
    EXPECT_EQ(read_file(remote / "tree" / "a.txt"), "alpha");
    EXPECT_EQ(read_file(remote / "tree" / "sub" / "b.bin"), back);
    EXPECT_EQ(read_file(ftp.root() / "back.bin"), back);
    // Once all three copies are done, no entry's staging folder remains.
    EXPECT_TRUE(fs::is_empty(staging));
}

// A server that refuses SFTP is reached over SCP: a file each way, and a folder down.
TEST_F(TransferQueueTest, ServerWithoutSftpCopiesOverScp) {
    // An empty SFTP subsystem makes this sshd refuse SFTP.
    SshdServer bare(test::SshdOptions{.sftp_subsystem = ""});
    bare.trust_in(h->data_dir() / "known_hosts");
    Json input = test::sshd_server_input(bare, "bare");
    std::string id = h->ok("create_server", {{"server", input}})["id"].get<std::string>();
    std::string data = test::random_bytes(kSize, 13);
    write_shared(remote / "scp.bin", data);
    write_shared(remote / "scp_tree" / "a.txt", "alpha");
    test::write_file(local / "up.bin", data);
    // The endpoints still say "sftp"; the move to SCP is not visible in the request.
    std::string down = add(sftp(id, remote / "scp.bin"), on_disk(local / "scp.bin"));
    std::string tree = add(sftp(id, remote / "scp_tree"), on_disk(local / "scp_tree"), true);
    std::string up = add(on_disk(local / "up.bin"), sftp(id, remote / "up.bin"));
    for (const auto& e : {down, tree, up}) {
        Json done = wait_state(e, "done");
        ASSERT_EQ(done["state"], "done") << done.dump();
    }
    EXPECT_EQ(read_file(local / "scp.bin"), data);
    EXPECT_EQ(read_file(local / "scp_tree" / "a.txt"), "alpha");
    EXPECT_EQ(read_file(remote / "up.bin"), data);
}

TEST_F(TransferQueueTest, FileManagerTransfersShowInTheQueue) {
    write_shared(remote / "fm.bin", "file manager");
    std::string session = h->ok("ssh_connect", {{"serverId", server_id}}).get<std::string>();
    h->ok("sftp_download_file", {{"sessionId", session},
                                 {"remotePath", (remote / "fm.bin").string()},
                                 {"localPath", (local / "fm.bin").string()},
                                 {"transferId", "download-1"}});
    Json e = entry("download-1");
    EXPECT_EQ(e["state"], "done");
    // The entry records that it came from the file manager and, unlike queue entries, cannot be
    // paused.
    EXPECT_EQ(e["origin"], "files");
    EXPECT_EQ(e["canPause"], false);
    // 12 bytes: the length of "file manager".
    EXPECT_EQ(e["bytes"], 12);
    EXPECT_EQ(e["source"], sftp(server_id, remote / "fm.bin"));
    EXPECT_EQ(e["destination"], on_disk(local / "fm.bin"));
    std::string error = h->fails("sftp_download_file", {{"sessionId", session},
                                                        {"remotePath", (remote / "none.bin").string()},
                                                        {"localPath", (local / "none.bin").string()},
                                                        {"transferId", "download-2"}});
    // The failed entry keeps the same error text that the caller received.
    EXPECT_EQ(entry("download-2")["error"], error);
    EXPECT_EQ(entry("download-2")["state"], "failed");
}

TEST_F(TransferQueueTest, RefusesWhatItCannotRun) {
    struct Case {
        Json source, destination;
        std::string error;
    };
    Json remote_end = sftp(server_id, "/x");
    // The first case fails on the pairing, the others on a single endpoint.
    const Case cases[] = {
        {on_disk("/a"), on_disk("/b"), "Copies from a local folder to a local folder are not supported"},
        {on_disk("relative"), remote_end, "Invalid source: a local path must be absolute"},
        {{{"kind", "nfs"}, {"path", "/a"}}, remote_end, "Invalid source: unknown kind"},
        {remote_end, {{"kind", "sftp"}, {"path", "/a"}}, "Invalid destination: no server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_THAT(h->fails("transfer_queue_add", {{"source", c.source}, {"destination", c.destination}}),
                    ::testing::HasSubstr(c.error));
    }
    EXPECT_THAT(h->fails("transfer_queue_pause", {{"id", "nope"}}), ::testing::HasSubstr("Transfer not found"));
    fs::path data = h->data_dir();
    h.reset();
    h = std::make_unique<test::CommandHarness>(data);
    // Loaded but not authenticated, unlike restart(), so the profile stays locked.
    h->ok("load_profile", {{"id", profile}});
    EXPECT_EQ(h->fails("transfer_queue_list"), "Authentication error: Profile is locked");
}

}  // namespace
}  // namespace k5
