// Streamed transfers against a real FTP server (pyftpdlib), in passive and in active mode: byte-exact
// files and folders, resuming, and cancelling by the caller or by the session's end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "remote/ftp/ftp_sessions.hpp"
#include "remote/ftp/ftp_transfers.hpp"
#include "support/error_text.hpp"
#include "support/files.hpp"
#include "support/ftp_test_server.hpp"
#include "support/read_override.hpp"
#include "support/temp_dir.hpp"

namespace k5::ftp {
namespace {

// The sessions these tests connect, as one open profile holds them.
FtpSessions SESSIONS;

using test::error_text;
using test::FtpTestServer;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;

// Random bytes (every value, line ends included), over many buffers of the transfer.
std::string sample(std::size_t size, unsigned seed = 7) {
    // The fixed seed makes the bytes the same on every run, and the cast keeps the low 8 bits of
    // each 32-bit draw.
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Records every (done, total) pair that a transfer reports, in the order in which it was reported.
struct Progress {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    ProgressFn fn() {
        return [this](std::uint64_t done, std::uint64_t total) { seen.emplace_back(done, total); };
    }
    // From the second report on, done must never fall and total must equal the expected value.
    // There must be at least one report, and the last must show done equal to total.
    bool rises_to(std::uint64_t total) const {
        for (std::size_t i = 1; i < seen.size(); ++i)
            if (seen[i].first < seen[i - 1].first || seen[i].second != total) return false;
        return !seen.empty() && seen.back().first == total;
    }
};

// As in the other real-server suite, true means passive mode, and a single server is shared by all
// tests of both modes.
class FtpTransfers : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<FtpTestServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        // A parameterised test name such as "FilesStreamBothWaysByteForByte/Passive" becomes
        // "FilesStreamBothWaysByteForByte-Passive", which serves as both the session id and a
        // single server directory name.
        id_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (auto& c : id_)
            if (c == '/') c = '-';
        fs::create_directories(server_->root() / id_);
        connect_ftp_session(SESSIONS, id_,
                            FtpLogin{"127.0.0.1", server_->port(), FtpTestServer::kUser,
                                     SecretText(FtpTestServer::kPassword), "ftp", GetParam()});
    }
    // Disconnecting an id that is already gone is not an error, so this still works after the
    // cancellation test has disconnected the session itself.
    void TearDown() override { SESSIONS.disconnect(id_); }

    std::string remote(const std::string& name) const { return "/" + id_ + "/" + name; }
    fs::path on_server(const std::string& name) const { return server_->root() / id_ / name; }

    static inline std::unique_ptr<FtpTestServer> server_;
    std::string id_;
    test::TempDir local_;
};

INSTANTIATE_TEST_SUITE_P(Modes, FtpTransfers, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_P(FtpTransfers, FilesStreamBothWaysByteForByte) {
    // 3 << 20 is 3 MiB, which spans many transfer buffers.
    const std::string bytes = sample(3 << 20);
    write_file(local_ / "up.bin", bytes);
    Progress up;
    ftp_upload_from_file(SESSIONS, id_, (local_ / "up.bin").string(), remote("up.bin"), {up.fn()});
    EXPECT_TRUE(read_file(on_server("up.bin")) == bytes);
    EXPECT_TRUE(up.rises_to(bytes.size()));

    // The existing local file must be replaced by the download, and no ".k5part" file may remain
    // once it completes.
    write_file(local_ / "down.bin", "an older file, replaced once the new one is whole");
    Progress down;
    ftp_download_to_file(SESSIONS, id_, remote("up.bin"), (local_ / "down.bin").string(), {down.fn()});
    EXPECT_TRUE(read_file(local_ / "down.bin") == bytes);
    EXPECT_TRUE(down.rises_to(bytes.size()));
    EXPECT_FALSE(fs::exists(local_ / "down.bin.k5part"));

    write_file(local_ / "empty", "");
    ftp_upload_from_file(SESSIONS, id_, (local_ / "empty").string(), remote("empty"), {});
    ftp_download_to_file(SESSIONS, id_, remote("empty"), (local_ / "empty.copy").string(), {});
    EXPECT_EQ(fs::file_size(on_server("empty")), 0u);
    EXPECT_EQ(fs::file_size(local_ / "empty.copy"), 0u);

    // The session's own connection is free meanwhile, and still in step afterwards.
    EXPECT_EQ(error_text([&] { ftp_download_to_file(SESSIONS, id_, remote("missing"), (local_ / "m").string(), {}); }),
              "FTP error: Failed to download: Invalid response: [550] 550 No such file or directory.\r\n");
    EXPECT_FALSE(fs::exists(local_ / "m"));
    EXPECT_FALSE(fs::exists(local_ / "m.k5part"));
    // A missing local source fails before anything is created on the server.
    EXPECT_EQ(error_text([&] { ftp_upload_from_file(SESSIONS, id_, (local_ / "nope").string(), remote("x"), {}); }),
              "FTP error: Failed to open local file: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(on_server("x")));
}

TEST_P(FtpTransfers, FoldersTravelWholeWithProgressOverTheTree) {
    const fs::path tree = local_ / "tree";
    write_file(tree / "a.bin", sample(700'000, 1));
    write_file(tree / "sub" / "b.txt", "b\r\n");
    write_file(tree / "sub" / "deeper" / "c.bin", sample(300'000, 2));
    fs::create_directories(tree / "empty");
    // Progress for a folder counts all file bytes in the tree: 700,000 + 3 + 300,000 = 1,000,003.
    // The empty folder carries no bytes, but it must still be recreated in both directions.
    const std::uint64_t total = 700'000 + 3 + 300'000;

    Progress up;
    ftp_upload_dir(SESSIONS, id_, tree.string(), remote("tree"), {up.fn()});
    EXPECT_TRUE(up.rises_to(total));
    for (const char* f : {"a.bin", "sub/b.txt", "sub/deeper/c.bin"})
        EXPECT_TRUE(read_file(on_server("tree") / f) == read_file(tree / f)) << f;
    EXPECT_TRUE(fs::is_directory(on_server("tree/empty")));

    Progress down;
    ftp_download_dir(SESSIONS, id_, remote("tree"), (local_ / "copy").string(), {down.fn()});
    EXPECT_TRUE(down.rises_to(total));
    for (const char* f : {"a.bin", "sub/b.txt", "sub/deeper/c.bin"})
        EXPECT_TRUE(read_file(local_ / "copy" / f) == read_file(tree / f)) << f;
    EXPECT_TRUE(fs::is_directory(local_ / "copy" / "empty"));
}

TEST_P(FtpTransfers, FolderUploadSkipsBadEntriesAndSaysWhich) {
    const fs::path tree = local_ / "bad";
    write_file(tree / "ok.txt", "ok");
    write_file(tree / "line\nbreak", "a line feed in the name");
    write_file(tree / "unreadable", "secret");
    ::chmod((tree / "unreadable").c_str(), 0);
    write_file(local_ / "elsewhere" / "x.txt", "outside");
    // One link leads outside the uploaded tree, and "loop" points back at its own folder; both
    // must be skipped with a reason rather than followed.
    fs::create_symlink(local_ / "elsewhere", tree / "outside");
    fs::create_symlink(".", tree / "loop");
    std::vector<SkippedEntry> skipped;
    {
        test::WithoutReadOverride as_others;
        skipped = ftp_upload_dir(SESSIONS, id_, tree.string(), remote("bad"), {});
    }
    std::map<std::string, std::string> by_name;
    // Keyed by file name so the comparison does not depend on the order in which entries were
    // visited.
    for (const auto& e : skipped) by_name[fs::path(e.path).filename().string()] = e.reason;
    EXPECT_EQ(by_name, (std::map<std::string, std::string>{{"line\nbreak", "its name holds a line break"},
                                                           {"unreadable", "Permission denied (os error 13)"},
                                                           {"outside", "the link leads outside the folder"},
                                                           {"loop", "it leads back to a folder above it"}}));
    EXPECT_EQ(read_file(on_server("bad") / "ok.txt"), "ok");
    // The first entry found in the uploaded folder must be ok.txt, the only entry that was not
    // skipped.
    EXPECT_EQ(fs::directory_iterator(on_server("bad"))->path().filename(), "ok.txt");

    // Down again: a link the server lets us enter is not followed.
    fs::create_symlink(on_server("bad"), on_server("bad") / "again");
    skipped = ftp_download_dir(SESSIONS, id_, remote("bad"), (local_ / "copy").string(), {});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].reason, "a link to a folder is not followed over FTP");
    EXPECT_EQ(read_file(local_ / "copy" / "ok.txt"), "ok");
}

TEST_P(FtpTransfers, ResumeContinuesFromTheBytesAlreadyThere) {
    const std::string bytes = sample(2 << 20);
    const std::size_t have = 1 << 20;
    server_->write_file(id_ + "/file.bin", bytes);
    // A part whose bytes differ from the file's beginning shows that they were kept, not fetched again.
    write_file(local_ / "file.bin.k5part", std::string(have, 'k'));
    // The third member set to true asks for a resume. The 1 MiB part of 'k' bytes is kept, and
    // only bytes from offset 1 MiB onward are fetched.
    ftp_download_to_file(SESSIONS, id_, remote("file.bin"), (local_ / "file.bin").string(), {{}, {}, true});
    EXPECT_TRUE(read_file(local_ / "file.bin") == std::string(have, 'k') + bytes.substr(have));

    write_file(local_ / "up.bin", bytes);
    server_->write_file(id_ + "/up.bin", std::string(have, 'r'));
    Progress up;
    // The server already holds 1 MiB of 'r' bytes, so the upload appends from there, and its first
    // progress report already shows 1 MiB done.
    ftp_upload_from_file(SESSIONS, id_, (local_ / "up.bin").string(), remote("up.bin"), {up.fn(), {}, true});
    EXPECT_TRUE(read_file(on_server("up.bin")) == std::string(have, 'r') + bytes.substr(have));
    EXPECT_EQ(up.seen.front().first, have);
    EXPECT_TRUE(up.rises_to(bytes.size()));

    // Never onto a longer remote file.
    server_->write_file(id_ + "/longer.bin", bytes + "more");
    EXPECT_EQ(
        error_text([&] {
            // Resuming onto a remote file longer than the local one is refused, and the remote
            // file is left as it was.
            ftp_upload_from_file(SESSIONS, id_, (local_ / "up.bin").string(), remote("longer.bin"), {{}, {}, true});
        }),
        "FTP error: Failed to resume: the remote file is larger than the local file");
    EXPECT_TRUE(read_file(on_server("longer.bin")) == bytes + "more");
}

TEST_P(FtpTransfers, ACancelledTransferStopsAndLeavesNoPartialFile) {
    // 16 MiB keeps the transfer running long enough for the first progress report to stop it
    // partway through.
    const std::string bytes = sample(16 << 20);
    server_->write_file(id_ + "/big.bin", bytes);
    write_file(local_ / "big.bin", "the file that was here before");
    write_file(local_ / "up.bin", bytes);

    // Cancelled by the caller, and by the session's end (disconnect, or its profile closing).
    std::vector<std::pair<std::string, std::function<void(std::stop_source&)>>> stoppers = {
        {"cancel", [](std::stop_source& s) { s.request_stop(); }},
        {"disconnect", [&](std::stop_source&) { SESSIONS.disconnect(id_); }},
    };
    for (auto& [name, stop_it] : stoppers) {
        SCOPED_TRACE(name);
        std::stop_source stop;
        // Fires on the first report with bytes done. In the "cancel" case, the stop_requested
        // check makes it fire once. In the "disconnect" case, the source is never stopped, so each
        // later report calls disconnect again on an id that is already gone.
        auto stop_midway = [&](std::uint64_t done, std::uint64_t) {
            if (done > 0 && !stop.stop_requested()) stop_it(stop);
        };
        TransferControl options{stop_midway, stop.get_token()};
        // The download's TransferCancelled is rethrown as an FTP AppError so that error_text can
        // compare its message.
        EXPECT_EQ(error_text([&] {
                      try {
                          ftp_download_to_file(SESSIONS, id_, remote("big.bin"), (local_ / "big.bin").string(),
                                               options);
                      } catch (const TransferCancelled& e) {
                          throw AppError::ftp(e.what());
                      }
                  }),
                  "FTP error: Transfer cancelled");
        // The file that was there before survives the cancelled download, and no ".k5part" file
        // remains.
        EXPECT_EQ(read_file(local_ / "big.bin"), "the file that was here before");
        EXPECT_FALSE(fs::exists(local_ / "big.bin.k5part"));

        // Connects again under the same id, because the "disconnect" case has ended the session.
        SetUp();  // a new session when the last one was disconnected
        // A fresh stop source is needed since the old one may already be stopped; stop_midway
        // captures stop by reference, so it sees the new one.
        stop = std::stop_source();
        options = TransferControl{stop_midway, stop.get_token()};
        EXPECT_THROW(ftp_upload_from_file(SESSIONS, id_, (local_ / "up.bin").string(), remote("up.bin"), options),
                     TransferCancelled);
        // A cancelled upload leaves no file on the server.
        EXPECT_FALSE(fs::exists(on_server("up.bin")));
        SetUp();
    }
}

}  // namespace
}  // namespace k5::ftp
