// Directory trees both ways over OpenSSH's sftp server: merging, link loops, pipes, failures, and uploads
// that copy several files at once.
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <stop_token>

#include "remote/sftp/dir_transfer.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "support/read_override.hpp"
#include "unit/sftp/sftp_fixture.hpp"

namespace k5 {
namespace {

using test::read_file;
using test::write_shared;
namespace fs = std::filesystem;

class SftpWalkTest : public test::SftpFixture {};

// Every regular file under `root`, relative path to content.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) continue;
        if (it->is_regular_file()) out[fs::relative(it->path(), root).string()] = read_file(it->path());
        if (it->is_directory()) out[fs::relative(it->path(), root).string() + "/"] = "";
    }
    return out;
}

// Sets up a source tree holding every kind of entry the walk must handle, uploads it into a remote
// folder that already has files, then downloads the result and expects the same map both times.
TEST_F(SftpWalkTest, TreesRoundTripAndMergeIntoExistingDirectories) {
    // The source mixes a file, a three-level nested file, an empty folder, a name that is not
    // UTF-8, a link loop and a named pipe; only the first three appear in `expected`.
    fs::path src = local / "src";
    test::write_file(src / "top.txt", "top");
    test::write_file(src / "a" / "b" / "deep.bin", test::random_bytes(70'000));
    fs::create_directories(src / "empty");
    // The byte 0xff makes the name invalid UTF-8, so it is left out of `expected` and must not
    // reach the server.
    test::write_file(src / std::string("bad\xff"), "skipped: not UTF-8");
    fs::create_symlink(".", src / "a" / "loop");  // a link loop is not followed
    ::mkfifo((src / "pipe").c_str(), 0644);       // nor a named pipe opened
    // `dst` exists before the upload with two files: `other.txt` must survive untouched and
    // `top.txt` must be overwritten, which together prove the upload merges rather than replaces
    // the folder.
    write_shared(remote / "dst" / "other.txt", "stays");
    ::chmod((remote / "dst").c_str(), 0777);
    write_shared(remote / "dst" / "top.txt", "replaced");

    // Runs on another thread with a 60-second limit so that a walk which blocks turns into a
    // failed assertion instead of a hung test. Opening a FIFO for reading blocks until a writer
    // appears.
    auto upload = std::async(std::launch::async, [&] { upload_dir(*client(), src.string(), r("dst")); });
    ASSERT_EQ(upload.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // `get()` rethrows any exception the upload raised on its thread, so a failed upload fails the
    // test here.
    upload.get();
    // The 70,000 random bytes are generated again with the default seed and must equal the ones
    // written earlier. Folders appear as keys ending in "/" with empty content, as `tree` records
    // them.
    std::map<std::string, std::string> expected = {{"top.txt", "top"}, {"a/", ""},
                                                   {"a/b/", ""},       {"a/b/deep.bin", test::random_bytes(70'000)},
                                                   {"empty/", ""},     {"other.txt", "stays"}};
    EXPECT_EQ(tree(remote / "dst"), expected);

    // `back/here` does not exist yet, so the download must create the missing parent folders. The
    // same `expected` map shows the round trip keeps empty folders and drops nothing more.
    download_dir(*client(), r("dst"), l("back/here"));
    EXPECT_EQ(tree(local / "back" / "here"), expected);
}

TEST_F(SftpWalkTest, RemoteLinkLoopsAndPipesAreNotFollowed) {
    write_shared(remote / "t" / "f.txt", "f");
    ::chmod((remote / "t").c_str(), 0777);
    // An absolute link from `t/again` back to `t` itself; following it would recurse without end.
    fs::create_symlink(remote / "t", remote / "t" / "again");
    ::mkfifo((remote / "t" / "pipe").c_str(), 0666);
    // Same thread-and-timeout guard as the upload above, because the remote pipe could block a
    // download that opened it.
    auto download = std::async(std::launch::async, [&] { download_dir(*client(), r("t"), l("t")); });
    ASSERT_EQ(download.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    download.get();
    EXPECT_EQ(tree(local / "t"), (std::map<std::string, std::string>{{"f.txt", "f"}}));
}

// Each case checks the exact error text. Unlike skipped entries, these failures end the walk.
TEST_F(SftpWalkTest, FailuresStopTheWalkWithTheirText) {
    // A remote directory that cannot be made (a file has the name) is reported, not skipped.
    write_shared(remote / "taken", "a file");
    test::write_file(local / "src" / "x.txt", "x");
    // `taken` is a regular file on the server, so making a directory with that name fails with the
    // server's generic failure status.
    EXPECT_EQ(test::error_text([&] { upload_dir(*client(), l("src"), r("taken")); }),
              "SSH error: Failed to create directory: Failure: Failure");
    EXPECT_EQ(test::error_text([&] { upload_dir(*client(), l("missing"), r("m")); }),
              "SSH error: Failed to read local directory: No such file or directory (os error 2)");
    EXPECT_EQ(test::error_text([&] { download_dir(*client(), r("missing"), l("m")); }),
              "SSH error: Failed to read directory: No such file: No such file");
    fs::path deep = local / "deep";
    // The loop runs kMaxDepth + 2 times, so the tree lies more levels deep than the walk allows.
    for (int i = 0; i <= kMaxDepth + 1; ++i) deep /= "d";
    fs::create_directories(deep);
    std::string too_deep = test::error_text([&] { upload_dir(*client(), l("deep"), r("deep")); });
    // Only the prefix is compared, because the message ends with the path where the limit was hit.
    // The prefix names 256 levels, so it matches only while kMaxDepth is 256.
    EXPECT_EQ(too_deep.rfind("SSH error: Directory tree too deep: more than 256 levels at ", 0), 0u) << too_deep;
    // `blocker` is an empty regular file, so creating `blocker/sub` locally fails with ENOTDIR (os
    // error 20).
    test::write_file(local / "blocker", "");
    EXPECT_EQ(test::error_text([&] { download_dir(*client(), remote.string(), l("blocker/sub")); }),
              "SSH error: Failed to create local directory: Not a directory (os error 20)");
}

// Progress reports as a folder upload gives them (from several lanes, one at a time).
struct Reports {
    // Guards `seen`, because the progress callback may run from several lanes.
    std::mutex mu;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    std::stop_source stop;
    // With the default of UINT64_MAX, `done > stop_after` can never hold, so the stop is never
    // requested.
    std::uint64_t stop_after = UINT64_MAX;
    // The callback and the stop token share this object, so a Reports must outlive any transfer
    // given these options. Requesting the stop from inside the callback cancels the very transfer
    // that reported.
    TransferControl options() {
        return {[this](std::uint64_t done, std::uint64_t total) {
                    std::lock_guard lock(mu);
                    seen.emplace_back(done, total);
                    // The comparison is strict: the stop is requested by the first report past
                    // `stop_after`, not the one that reaches it.
                    if (done > stop_after) stop.request_stop();
                },
                stop.get_token()};
    }
};

TEST_F(SftpWalkTest, ManySmallFilesAndAnEmptyOneArriveByteExactWithProgressOverTheTree) {
    fs::path src = local / "many";
    std::uint64_t total = 0;
    for (int i = 0; i < 300; ++i) {
        // The size is i * 331 % 9000 with seed i. For i = 0 the size is 0, so f0 is empty as well;
        // for i = 1 it is 331 bytes.
        std::string content = test::random_bytes(static_cast<std::size_t>(i * 331 % 9000), static_cast<unsigned>(i));
        total += content.size();
        // i % 4 and i % 3 spread the 300 files over all 12 pairs of d and e folders, since 4 and 3
        // share no factor.
        test::write_file(
            src / ("d" + std::to_string(i % 4)) / ("e" + std::to_string(i % 3)) / ("f" + std::to_string(i)), content);
    }
    test::write_file(src / "empty.txt", "");
    // An empty folder nested inside a populated one must still arrive.
    fs::create_directories(src / "d0" / "nothing");

    Reports reports;
    upload_dir(*client(), src.string(), r("many"), reports.options());
    EXPECT_TRUE(tree(remote / "many") == tree(src));
    ASSERT_FALSE(reports.seen.empty());
    // `done` must never go backwards, even though the reports come from several lanes.
    for (std::size_t i = 1; i < reports.seen.size(); ++i)
        EXPECT_LE(reports.seen[i - 1].first, reports.seen[i].first) << "report " << i;
    // The final report must be exactly (total, total); the empty files add nothing to `total`.
    EXPECT_EQ(reports.seen.back(), std::make_pair(total, total));
}

TEST_F(SftpWalkTest, AFailingFileEndsTheUploadWithTheFirstFailureInWalkOrder) {
    // Two remote files the server's user may not write: whichever the walk meets first is the one reported.
    fs::path src = local / "flat";
    for (int i = 0; i < 40; ++i) test::write_file(src / ("f" + std::to_string(i)), test::random_bytes(3000, i));
    fs::create_directories(remote / "flat");
    ::chmod((remote / "flat").c_str(), 0777);
    // `write_file` is used here instead of `write_shared`, so these two files keep an owner the
    // server's user cannot write.
    test::write_file(remote / "flat" / "f12", "root's");  // the test user may not write them
    test::write_file(remote / "flat" / "f27", "root's");

    // The order in which the system lists the folder; the walk is expected to meet files in this
    // same order.
    std::vector<std::string> order;  // the walk's: as the system lists the folder
    for (const auto& e : fs::directory_iterator(src)) order.push_back(e.path().filename().string());
    auto first =
        std::find_if(order.begin(), order.end(), [](const std::string& n) { return n == "f12" || n == "f27"; });
    ASSERT_NE(first, order.end());
    // Whichever of f12 or f27 comes first in `order` fails, and its error ends the whole upload.
    EXPECT_EQ(test::error_text([&] { upload_dir(*client(), src.string(), r("flat")); }),
              "SSH error: Failed to create remote file: Permission denied: Permission denied");

    // Everything before the failure was copied; after it, files already under way may have finished, but
    // nothing is left half written.
    EXPECT_EQ(read_file(remote / "flat" / "f12"), "root's");
    // The failed files keep their old content.
    EXPECT_EQ(read_file(remote / "flat" / "f27"), "root's");
    for (auto it = order.begin(); it != order.end(); ++it) {
        if (*it == "f12" || *it == "f27") continue;
        fs::path there = remote / "flat" / *it;
        // Every file listed before the first failure must be present and whole. Later files may be
        // missing, but any that exist must match byte for byte, so no partial file is left.
        if (it < first || fs::exists(there)) EXPECT_TRUE(read_file(there) == read_file(src / *it)) << *it;
    }
}

// The skipped entries by name (the walk meets them in the system's order).
std::map<std::string, std::string> by_name(const std::vector<SkippedEntry>& skipped) {
    // Keys are bare file names, so two skipped entries with the same name in different folders
    // would collapse into one.
    std::map<std::string, std::string> out;
    for (const auto& e : skipped) out[fs::path(e.path).filename().string()] = e.reason;
    return out;
}

TEST_F(SftpWalkTest, OneBadEntryOfEachKindIsSkippedAndTheUploadFinishes) {
    fs::path src = local / "up";
    test::write_file(src / "ok.txt", "ok");
    // A line feed in a name gets it skipped, with the reason recorded.
    test::write_file(src / "line\nbreak", "name with a line feed");
    test::write_file(src / "sub" / "unreadable", "secret");
    ::chmod((src / "sub" / "unreadable").c_str(), 0);
    test::write_file(local / "elsewhere" / "x.txt", "outside");
    // An absolute link to a folder beside `src`, outside the folder chosen for upload.
    fs::create_symlink(local / "elsewhere", src / "outside");  // a folder outside the chosen one
    // From `sub`, `..` resolves to `src`, which is already on the walk's path.
    fs::create_symlink("..", src / "sub" / "up");              // a folder already on the path
    fs::create_symlink("self", src / "self");                  // a link to itself
    // A link to a file inside the chosen folder is followed and arrives as a plain file named
    // `inside`.
    fs::create_symlink("ok.txt", src / "inside");              // a link inside is followed

    std::vector<SkippedEntry> skipped;
    {
        // The guard lives only for this block, so whatever it changes applies to this one upload
        // call.
        test::WithoutReadOverride as_others;
        // `upload_dir` returns the entries it skipped rather than throwing for them.
        skipped = upload_dir(*client(), src.string(), r("up"));
    }
    // `sub/` is still made on the server even though its only two entries were skipped.
    EXPECT_EQ(tree(remote / "up"),
              (std::map<std::string, std::string>{{"ok.txt", "ok"}, {"inside", "ok"}, {"sub/", ""}}));
    // Five entries are skipped, one for each kind of reason, and the upload still finishes.
    EXPECT_EQ(by_name(skipped), (std::map<std::string, std::string>{{"line\nbreak", "its name holds a line break"},
                                                                    {"unreadable", "Permission denied (os error 13)"},
                                                                    {"outside", "the link leads outside the folder"},
                                                                    {"up", "it leads back to a folder above it"},
                                                                    {"self", "the link leads round in a loop"}}));
    std::string summary = skipped_summary(skipped);
    // The summary opens with the count, and each entry appears as its full local path followed by
    // the reason in parentheses.
    EXPECT_EQ(summary.rfind("5 entries skipped: ", 0), 0u) << summary;
    EXPECT_NE(summary.find((src / "sub" / "unreadable").string() + " (Permission denied (os error 13))"),
              std::string::npos)
        << summary;
}

TEST_F(SftpWalkTest, OneBadEntryOfEachKindIsSkippedAndTheDownloadFinishes) {
    write_shared(remote / "t" / "ok.txt", "ok");
    // A carriage return gets the same reason as a line feed.
    write_shared(remote / "t" / "cr\rname", "name with a carriage return");
    // Plain `write_file` plus mode 0600 leave the file unreadable to the server's user.
    test::write_file(remote / "t" / "secret", "root's");  // the test user may not read it
    ::chmod((remote / "t" / "secret").c_str(), 0600);
    // A folder that cannot be listed is skipped with its error, unlike a missing root folder,
    // which fails the whole walk.
    fs::create_directories(remote / "t" / "locked");
    ::chmod((remote / "t" / "locked").c_str(), 0700);
    write_shared(remote / "elsewhere" / "x.txt", "outside");
    fs::create_symlink(remote / "elsewhere", remote / "t" / "out");
    // A link to a file outside the folder is refused the same way as a link to a folder outside
    // it.
    fs::create_symlink(remote / "elsewhere" / "x.txt", remote / "t" / "outfile");
    fs::create_symlink(remote / "t", remote / "t" / "again");
    fs::create_symlink("ok.txt", remote / "t" / "inside");
    // `gone` does not exist, so this link resolves to nothing.
    fs::create_symlink("gone", remote / "t" / "dangling");

    auto skipped = download_dir(*client(), r("t"), l("t"));
    // Neither `locked` nor any other skipped entry creates anything locally.
    EXPECT_EQ(tree(local / "t"), (std::map<std::string, std::string>{{"ok.txt", "ok"}, {"inside", "ok"}}));
    EXPECT_EQ(by_name(skipped), (std::map<std::string, std::string>{
                                    {"cr\rname", "its name holds a line break"},
                                    {"secret", "Permission denied: Permission denied"},
                                    {"locked", "Failed to read directory: Permission denied: Permission denied"},
                                    {"out", "the link leads outside the folder"},
                                    {"outfile", "the link leads outside the folder"},
                                    {"again", "it leads back to a folder above it"},
                                    {"dangling", "the link leads nowhere"}}));
}

TEST_F(SftpWalkTest, ACancelledUploadLeavesOnlyWholeFilesAndTheClientGoesOn) {
    fs::path src = local / "mib";
    // Sixteen files of 1 MiB each, every one seeded by its index.
    for (int i = 0; i < 16; ++i) test::write_file(src / ("f" + std::to_string(i)), test::random_bytes(1u << 20, i));
    auto c = client();
    Reports reports;
    // 5 << 20 is 5,242,880 bytes: the first report past that point requests the stop, after
    // roughly five of the sixteen files.
    reports.stop_after = 5u << 20;
    // Cancelling surfaces as a TransferCancelled exception, not as an error with text.
    EXPECT_THROW(upload_dir(*c, src.string(), r("mib"), reports.options()), TransferCancelled);
    // At most a few files were under way at the stop, so more than one whole file was done and the
    // stop came long before the end; the files cut off are gone.
    std::size_t whole = 0;
    // Every file that is present on the server must equal its source in full; a file cut off by
    // the stop must be gone.
    for (const auto& e : fs::directory_iterator(remote / "mib")) {
        EXPECT_TRUE(read_file(e.path()) == read_file(src / e.path().filename())) << e.path();
        ++whole;
    }
    EXPECT_GE(whole, 1u);
    EXPECT_LT(whole, 16u);

    // The same client is reused after the cancel. A second upload over the partial folder must
    // complete it.
    upload_dir(*c, src.string(), r("mib"));
    EXPECT_TRUE(tree(remote / "mib") == tree(src));
}

// Writes `count` files of up to `max_size` random bytes in folders three levels deep under `root` (as the
// test user may change them); answers their total size.
std::uint64_t write_tree(const fs::path& root, int count, std::size_t max_size) {
    // A file's size is i * 7919 % max_size, so f0 is empty. i % 3 and i % 5 cover all 15 folder
    // pairs.
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        std::string content =
            test::random_bytes(static_cast<std::size_t>(i) * 7919 % max_size, static_cast<unsigned>(i));
        total += content.size();
        write_shared(root / ("d" + std::to_string(i % 3)) / ("e" + std::to_string(i % 5)) / ("f" + std::to_string(i)),
                     content);
    }
    return total;
}

TEST_F(SftpWalkTest, ManyFilesInNestedFoldersComeDownByteExactWithProgressOverTheTree) {
    // `total` comes from `write_tree` and is the sum of all the sizes it wrote; the extra empty
    // file adds nothing.
    std::uint64_t total = write_tree(remote / "many", 300, 70'000);
    write_shared(remote / "many" / "empty.txt", "");
    fs::create_directories(remote / "many" / "d0" / "nothing");

    Reports reports;
    download_dir(*client(), r("many"), l("many"), reports.options());
    EXPECT_TRUE(tree(local / "many") == tree(remote / "many"));
    ASSERT_FALSE(reports.seen.empty());
    // As in the upload test, `done` must not fall between reports from different lanes.
    for (std::size_t i = 1; i < reports.seen.size(); ++i)
        EXPECT_LE(reports.seen[i - 1].first, reports.seen[i].first) << "report " << i;
    EXPECT_EQ(reports.seen.back(), std::make_pair(total, total));
}

TEST_F(SftpWalkTest, ACancelledDownloadLeavesOnlyWholeFilesAndTheClientGoesOn) {
    // Files small enough to be copied several at once, so the stop finds more than one lane under way.
    write_tree(remote / "lanes", 120, 200'000);
    auto c = client();
    Reports reports;
    // 4 << 20 is 4,194,304 bytes, the point past which the stop is requested.
    reports.stop_after = 4u << 20;
    EXPECT_THROW(download_dir(*c, r("lanes"), l("lanes"), reports.options()), TransferCancelled);
    std::size_t whole = 0;
    for (const auto& [name, content] : tree(local / "lanes")) {
        // No file name containing `.k5part` may remain after the cancel.
        EXPECT_EQ(name.find(".k5part"), std::string::npos) << name;
        // Folder keys end in "/" and have no remote file to compare against.
        if (name.back() == '/') continue;
        EXPECT_TRUE(content == read_file(remote / "lanes" / name)) << name;
        ++whole;
    }
    EXPECT_GE(whole, 1u);
    EXPECT_LT(whole, 120u);

    // A fresh download into the existing partial tree must complete it, reusing the same client.
    download_dir(*c, r("lanes"), l("lanes"));
    EXPECT_TRUE(tree(local / "lanes") == tree(remote / "lanes"));
}

// A server that allows the connection few sessions: the upload makes do with the ones it gets.
class SftpWalkFewSessionsTest : public SftpWalkTest {
protected:
    // A `Match User` block gives the test user MaxSessions 2, so the connection cannot open as
    // many sessions as it would like.
    test::SshdOptions sshd_options() override {
        return {true, "Match User " + std::string(test::SshdServer::kUser) + "\n    MaxSessions 2\n"};
    }
};

TEST_F(SftpWalkFewSessionsTest, ATreeStillArrivesWhole) {
    fs::path src = local / "capped";
    for (int i = 0; i < 30; ++i)
        test::write_file(src / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i)), std::to_string(i));
    upload_dir(*client(), src.string(), r("capped"));
    EXPECT_EQ(tree(remote / "capped"), tree(src));
}

TEST_F(SftpWalkFewSessionsTest, ATreeStillComesDownWhole) {
    write_tree(remote / "capped", 30, 5000);
    download_dir(*client(), r("capped"), l("capped"));
    EXPECT_TRUE(tree(local / "capped") == tree(remote / "capped"));
}

}  // namespace
}  // namespace k5
