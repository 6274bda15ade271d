// Cancelling and resuming transfers against OpenSSH's own sftp server.
#include <future>
#include <stop_token>
#include <thread>

#include "remote/sftp/dir_transfer.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "unit/sftp/sftp_fixture.hpp"

namespace k5 {
namespace {

using test::read_file;
using test::write_shared;
namespace fs = std::filesystem;

// Each test's copies report into seen, and may request a stop through the shared stop source.
class TransferControlTest : public test::SftpFixture {
protected:
    // Options whose stop is requested once the copy has passed `after` bytes; `seen` keeps every report.
    TransferControl stop_after(std::uint64_t after) {
        // The callback gets the bytes done so far and the total. It records every report and
        // requests the stop once done passes after. Reports come after each chunk, so the copy
        // ends somewhat past after.
        return {[this, after](std::uint64_t done, std::uint64_t) {
                    seen.push_back(done);
                    if (done > after) stop.request_stop();
                },
                stop.get_token()};
    }
    // No stop token, and resume set to true, so a copy may continue from what is already there.
    TransferControl resuming() {
        return {[this](std::uint64_t done, std::uint64_t) { seen.push_back(done); }, {}, true};
    }
    std::stop_source stop;
    std::vector<std::uint64_t> seen;
};

TEST_F(TransferControlTest, ACancelStopsTheCopyAndRemovesWhatItWrote) {
    std::string data = test::random_bytes(8u << 20);
    write_shared(remote / "big", data);
    // The local copy is the source for the upload case.
    write_shared(local / "big", data);
    write_shared(local / "kept", "old");
    auto c = client();
    struct Case {
        const char* what;
        std::function<void(const TransferControl&)> run;
        std::function<void()> check;
    } cases[] = {
        {"download onto an existing file", [&](const TransferControl& o) { c->download_file(r("big"), l("kept"), o); },
         [&] { EXPECT_EQ(read_file(local / "kept"), "old"); }},
        {"download to a new file", [&](const TransferControl& o) { c->download_file(r("big"), l("new"), o); },
         [&] { EXPECT_FALSE(fs::exists(local / "new")); }},
        {"upload", [&](const TransferControl& o) { c->upload_file(l("big"), r("up"), o); },
         [&] { EXPECT_FALSE(fs::exists(remote / "up")); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // A stop_source can't be un-requested, so each case gets a new one.
        stop = {};
        seen.clear();
        // The stop comes after 1 MiB of 8 MiB, so each copy is cut off midway.
        EXPECT_THROW(k.run(stop_after(1u << 20)), TransferCancelled);
        ASSERT_FALSE(seen.empty());
        // The last report is below the full size, which shows the copy ended early rather than
        // finishing.
        EXPECT_LT(seen.back(), data.size());
        k.check();
        // No partial .k5part file may be left behind in the local folder.
        for (const auto& e : fs::directory_iterator(local))
            EXPECT_EQ(e.path().filename().string().find(".k5part"), std::string::npos) << e.path();
    }
    // The client goes on serving after every cancel.
    c->download_file(r("big"), l("again"));
    EXPECT_EQ(read_file(local / "again"), data);
}

// Three 2 MiB files, with the stop set at 3 MiB. The stop therefore comes while the second file,
// covering 2 to 4 MiB of the tree, is being copied.
TEST_F(TransferControlTest, AFolderCancelEndsAtTheFileUnderWay) {
    for (const char* name : {"a", "b", "c"}) write_shared(remote / "tree" / name, test::random_bytes(2u << 20));
    auto c = client();
    EXPECT_THROW(download_dir(*c, r("tree"), l("tree"), stop_after(3u << 20)), TransferCancelled);
    // Progress counted over the whole tree; the first file is whole, the second gone, the third never begun.
    EXPECT_GT(seen.back(), 3u << 20);
    EXPECT_LT(seen.back(), 4u << 20);
    // Exactly one entry may remain, and it must have the full 2 MiB size.
    std::size_t whole = 0;
    for (const auto& e : fs::directory_iterator(local / "tree")) {
        EXPECT_EQ(fs::file_size(e.path()), 2u << 20) << e.path();
        ++whole;
    }
    EXPECT_EQ(whole, 1u);

    stop = {};
    seen.clear();
    // fs::is_empty throws if the path is missing, so this also checks that the remote folder was
    // created, while its cancelled file was removed.
    EXPECT_THROW(upload_dir(*c, (local / "tree").string(), r("up-tree"), stop_after(1u << 20)), TransferCancelled);
    EXPECT_TRUE(fs::is_empty(remote / "up-tree"));
}

TEST_F(TransferControlTest, AStopBeforeTheStartCopiesNothing) {
    write_shared(remote / "f", "data");
    stop.request_stop();
    // The stop is already requested and no progress callback is given, so the copy ends before any
    // file is written.
    EXPECT_THROW(client()->download_file(r("f"), l("f"), {{}, stop.get_token()}), TransferCancelled);
    EXPECT_FALSE(fs::exists(local / "f"));
    EXPECT_FALSE(fs::exists(local / "f.k5part"));
}

// A .k5part left from an earlier download is reused only when resume is set and it is no longer
// than the remote file. Otherwise the copy starts again from zero.
TEST_F(TransferControlTest, DownloadsResumeFromTheirPart) {
    std::string data = test::random_bytes((1u << 20) + 5);
    write_shared(remote / "f", data);
    auto c = client();
    struct Case {
        const char* what;
        std::string part;
        bool resume;
        std::uint64_t skipped;  // reported first, before anything is read
    } cases[] = {
        {"a part of the file", data.substr(0, 300'000), true, 300'000},
        {"a part longer than the file", data + "xx", true, 0},
        {"a part, without resume", std::string(300'000, 'z'), false, 0},
        {"the whole file", data, true, data.size()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        test::write_file(l("f.k5part"), k.part);
        seen.clear();
        TransferControl o = resuming();
        o.resume = k.resume;
        c->download_file(r("f"), l("f"), o);
        EXPECT_EQ(read_file(local / "f"), data);
        EXPECT_FALSE(fs::exists(local / "f.k5part"));
        ASSERT_FALSE(seen.empty());
        if (k.skipped > 0) {
            EXPECT_EQ(seen.front(), k.skipped);
        } else {
            // Nothing was skipped, so the first report comes after at most one read of 32768
            // bytes.
            EXPECT_LE(seen.front(), 32768u);
        }
        EXPECT_EQ(seen.back(), data.size());
    }
}

TEST_F(TransferControlTest, UploadsResumeOntoAShorterRemoteFile) {
    std::string data = test::random_bytes((1u << 20) + 5);
    write_shared(local / "f", data);
    auto c = client();
    write_shared(remote / "f", data.substr(0, 300'000));
    c->upload_file(l("f"), r("f"), resuming());
    EXPECT_EQ(read_file(remote / "f"), data);
    // The first report is the 300000 bytes already on the remote, which the upload skipped.
    EXPECT_EQ(seen.front(), 300'000u);

    fs::remove(remote / "f");
    c->upload_file(l("f"), r("f"), resuming());  // nothing there: a whole upload
    EXPECT_EQ(read_file(remote / "f"), data);

    write_shared(remote / "f", data + "longer");
    // A remote file longer than the local one is refused, and it is left unchanged.
    EXPECT_EQ(test::error_text([&] { c->upload_file(l("f"), r("f"), resuming()); }),
              "SSH error: Failed to resume: the remote file is larger than the local file");
    EXPECT_EQ(read_file(remote / "f"), data + "longer");
}

// The main thread holds the lock while a second thread waits with a stop token. Stopping that wait
// makes lock return false.
TEST(FairMutex, AWaiterThatGivesUpLeavesTheLine) {
    FairMutex m;
    m.lock();
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return m.lock(stop.get_token()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
    EXPECT_FALSE(waiter.get());
    m.unlock();
    // This would hang if the abandoned wait still held a place in line.
    m.lock();  // the abandoned ticket is passed over
    m.unlock();
    std::stop_source unused;
    // A token that is never stopped leaves lock to succeed and return true.
    EXPECT_TRUE(m.lock(unused.get_token()));
    m.unlock();
}

}  // namespace
}  // namespace k5
