// What OpenSSH's server cannot show, against a small scripted SFTP server run as sshd's subsystem:
// extensions and limits as announced, missing attributes, READDIR batches, odd names, other wordings,
// silence and late replies.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stop_token>
#include <thread>

#include "remote/sftp/dir_transfer.hpp"
#include "remote/sftp/sftp_error.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "unit/sftp/sftp_fixture.hpp"

namespace k5 {
namespace {

using test::read_file;
using test::write_shared;

class FakeServerTest : public test::SftpFixture {
protected:
    // The scenario for the next client opened (each client starts its own server process).
    void scenario(Json s) {
        // The log path travels inside the scenario, so the server knows where to write its
        // requests.
        s["log"] = log_path();
        std::ofstream(scenario_path()) << s.dump();
        ::chmod(scenario_path().c_str(), 0644);
        // Truncating the log means requests() sees only what the next client asks. Mode 0666 lets
        // the server write to the log.
        std::ofstream(log_path(), std::ios::trunc).close();
        ::chmod(log_path().c_str(), 0666);
    }
    std::shared_ptr<SftpClient> open(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // The shared lock keeps the session map steady while the session's handle is looked up. at
        // throws if the session is not there.
        std::shared_lock lock(manager->sessions.lock);
        return SftpClient::open(*manager->sessions.map.at(session).handle, timeout);
    }
    // Returns the logged lines that begin with prefix. rfind from 0 is a starts-with test, so
    // "READ" also matches lines such as "READ len=".
    std::vector<std::string> requests(const std::string& prefix) {
        std::vector<std::string> out;
        std::istringstream in(read_file(log_path()));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }

    test::SshdOptions sshd_options() override {
        // The server runs as the test user, who may not see into the source tree (a clone under /root).
        ::chmod(tmp.path().c_str(), 0755);
        std::filesystem::copy_file(std::string(K5_SOURCE_DIR) + "/tests/support/fake_sftp_server.py",
                                   tmp / "fake_sftp_server.py");
        ::chmod((tmp / "fake_sftp_server.py").c_str(), 0644);
        test::SshdOptions o;
        // The subsystem command runs the copied script with python3 and passes the scenario path
        // as its only argument.
        o.sftp_subsystem =
            "/usr/bin/python3 " + (tmp / "fake_sftp_server.py").string() + " " + scenario_path().string();
        return o;
    }
    std::filesystem::path scenario_path() const { return tmp / "scenario.json"; }
    std::filesystem::path log_path() const { return tmp / "requests.log"; }
};

// Three extension announcements, each a name and a version string, for tests that want an ordinary
// server's set.
const Json kOpenSsh = Json::array({Json::array({"hardlink@openssh.com", "1"}), Json::array({"fsync@openssh.com", "1"}),
                                   Json::array({"statvfs@openssh.com", "2"})});

TEST_F(FakeServerTest, FsyncIsSentOnlyWhenAnnouncedWithVersionOne) {
    write_shared(local / "f", "data");
    struct Case {
        const char* version;
        std::size_t fsyncs;
    } cases[] = {{"1", 1}, {"2", 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        scenario({{"extensions", Json::array({Json::array({"fsync@openssh.com", k.version})})}});
        auto c = open();
        EXPECT_EQ(c->extensions().fsync, k.fsyncs == 1);
        c->upload_file(l("f"), r("f"));
        // scenario empties the log on each turn, so these counts are for this upload alone.
        EXPECT_EQ(requests("EXTENDED fsync").size(), k.fsyncs);
        EXPECT_EQ(requests("CLOSE").size(), 1u);  // awaited before the upload answered
    }
}

TEST_F(FakeServerTest, AnnouncedLimitsCapEveryRequest) {
    scenario({{"extensions", Json::array({Json::array({"limits@openssh.com", "1"})})},
              {"limits", Json::array({4096, 1000, 700, 0})}});
    auto c = open();
    EXPECT_EQ(c->extensions().max_read, 1000u);
    EXPECT_EQ(c->extensions().max_write, 700u);
    EXPECT_FALSE(c->extensions().max_open_handles);
    std::string data = test::random_bytes(100'000);
    write_shared(local / "f", data);
    c->upload_file(l("f"), r("f"));
    c->download_file(r("f"), l("g"));
    c->write_file(r("t"), std::string(5000, 't'));
    EXPECT_EQ(read_file(local / "g"), data);
    EXPECT_EQ(read_file(remote / "t"), std::string(5000, 't'));
    // substr(10) skips the ten characters of "WRITE len=" and substr(9) skips the nine of "READ
    // len=", leaving the length.
    for (const auto& line : requests("WRITE len=")) EXPECT_LE(std::stoi(line.substr(10)), 700) << line;
    for (const auto& line : requests("READ len=")) EXPECT_LE(std::stoi(line.substr(9)), 1000) << line;

    // Without limits a request carries at most one 32 KiB chunk (under the 261,120 cap).
    scenario({{"extensions", kOpenSsh}});
    auto plain = open();
    // 300,000 bytes at no more than 32768 per request take at least ten writes.
    plain->write_file(r("t"), std::string(300'000, 'u'));
    for (const auto& line : requests("WRITE len=")) EXPECT_LE(std::stoi(line.substr(10)), 32768) << line;
    EXPECT_EQ(read_file(remote / "t"), std::string(300'000, 'u'));
}

TEST_F(FakeServerTest, MissingAttributesAndBatchOrder) {
    write_shared(remote / "d" / "A", "");
    write_shared(remote / "d" / "a", "");
    std::filesystem::create_directories(remote / "d" / "sub");
    struct Case {
        Json scenario;
        std::vector<std::string> names;
        bool directory_seen;
        // permissions is expected for the entry A. modified, when not empty, is expected for every
        // entry.
        std::string permissions, modified;
    } cases[] = {
        // One batch: the server's order ("A" before "a") stays for equal lower-cased names.
        {{{"batch", 100}}, {"sub", "A", "a"}, true, "666", ""},
        // Batches of three: [".", "..", "A"], then ["a", "sub"]; later batches go first.
        {{{"batch", 3}}, {"sub", "a", "A"}, true, "666", ""},
        {{{"omit_attrs", Json::array({"permissions"})}}, {"A", "a", "sub"}, false, "000", ""},
        {{{"omit_attrs", Json::array({"mtime"})}}, {"sub", "A", "a"}, true, "666", "Unknown"},
    };
    // Without permissions the client cannot tell that sub is a directory: it sorts among the files
    // and is_directory stays false everywhere. Without mtime, modified reads Unknown.
    for (auto& k : cases) {
        SCOPED_TRACE(k.scenario.dump());
        scenario(k.scenario);
        auto entries = open()->list_dir(r("d"));
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        EXPECT_EQ(names, k.names);
        // any_dir records whether any entry came back as a directory.
        bool any_dir = false;
        for (const auto& e : entries) {
            any_dir = any_dir || e.is_directory;
            if (e.name == "A") {
                EXPECT_EQ(e.permissions, k.permissions);
            }
            if (!k.modified.empty()) {
                EXPECT_EQ(e.modified, k.modified);
            }
        }
        EXPECT_EQ(any_dir, k.directory_seen);
    }
}

TEST_F(FakeServerTest, ShortReadsAreFilledInInOrder) {
    struct Case {
        std::size_t size;
        int at_most;
    } cases[] = {{100'000, 5000}, {32768 * 3, 32767}, {10, 3}, {0, 1}};
    // The server answers each READ with at most at_most bytes, and the client must ask again for
    // the rest. 10 bytes at 3 per reply need at least four replies.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        std::string data = test::random_bytes(k.size, static_cast<unsigned>(k.size));
        write_shared(remote / "f", data);
        scenario({{"read_at_most", k.at_most}});
        // Each progress value must exceed the last, so a short read never repeats a value, and the
        // final value must equal the size. An empty file gives no callback and leaves last at 0.
        std::uint64_t last = 0;
        open()->download_file(r("f"), l("f"), {[&](std::uint64_t d, std::uint64_t) {
                                  EXPECT_GT(d, last);
                                  last = d;
                              }});
        EXPECT_EQ(read_file(local / "f"), data);
        EXPECT_EQ(last, k.size);
    }
}

TEST_F(FakeServerTest, MissingSizeGivesAnUnknownTotal) {
    write_shared(remote / "f", std::string(100'000, 'q'));
    scenario({{"omit_attrs", Json::array({"size"})}});
    // last_total starts at 1, so the check below shows that a callback set it to 0, the total
    // reported when the server gives no size.
    std::uint64_t last_total = 1, last_done = 0;
    open()->download_file(r("f"), l("f"), {[&](std::uint64_t d, std::uint64_t t) {
                              last_done = d;
                              last_total = t;
                          }});
    EXPECT_EQ(last_total, 0u);
    EXPECT_EQ(last_done, 100'000u);
    EXPECT_EQ(read_file(local / "f"), std::string(100'000, 'q'));
}

TEST_F(FakeServerTest, HostileNamesWriteNothingOutsideTheTarget) {
    write_shared(remote / "d" / "ok.txt", "ok");
    write_shared(remote / "d" / "caf\xe9", "latin-1 name");
    // The extra names try to climb out of the target, to reach an absolute path, to use a
    // backslash and to carry a NUL. The string length of 8 keeps the NUL and the bytes after it.
    scenario({{"extra_names", Json::array({"../evil", "/abs", "..\\evil", std::string("nul\0name", 8)})}});
    download_dir(*open(), r("d"), l("into"));
    EXPECT_FALSE(std::filesystem::exists(local / "into" / "..\\evil"));
    EXPECT_FALSE(std::filesystem::exists(local / "into" / "nul"));
    EXPECT_EQ(read_file(local / "into" / "ok.txt"), "ok");
    EXPECT_EQ(read_file(local / "into" / "caf\xe9"), "latin-1 name");  // the walk keeps the bytes
    EXPECT_FALSE(std::filesystem::exists(local / "evil"));
    EXPECT_FALSE(std::filesystem::exists("/abs"));

    // A listing for the page holds text only.
    scenario(Json::object());
    std::vector<std::string> names;
    // With no extra names, only ok.txt and caf\xe9 come back.
    for (const auto& e : open()->list_dir(r("d"))) names.push_back(e.name + " " + to_json(e).dump());
    ASSERT_EQ(names.size(), 2u);
    // The byte 0xE9 alone is not UTF-8, so the listed name carries U+FFFD, bytes EF BF BD, in its
    // place. caf plus those three bytes are the six bytes compared, and that name sorts before
    // ok.txt.
    EXPECT_EQ(names[0].substr(0, 6), "caf\xef\xbf\xbd");
}

TEST_F(FakeServerTest, ServerWordingDecidesTheExistingNameTexts) {
    write_shared(remote / "file", "f");
    write_shared(remote / "other", "o");
    struct Case {
        Json scenario;
        std::function<void(SftpClient&)> run;
        std::string expected;
    } cases[] = {
        {{{"mkdir_message", "File exists"}},
         [&](SftpClient& c) { EXPECT_FALSE(c.make_directory(r("file"))); },
         "no error"},
        {{{"mkdir_message", "file exists"}},
         [&](SftpClient& c) { c.make_directory(r("file")); },
         "SSH error: Failed to create directory: Failure: file exists"},
        {{{"rename_message", "File exists"}},
         [&](SftpClient& c) { c.rename(r("file"), r("other")); },
         "SSH error: A file or directory with that name already exists"},
    };
    // Only the exact wording "File exists" counts. With it, make_directory returns false; the
    // lower-case form stays a plain Failure error. A rename answered with it gives the text for an
    // existing name.
    for (auto& k : cases) {
        SCOPED_TRACE(k.scenario.dump());
        scenario(k.scenario);
        auto c = open();
        EXPECT_EQ(test::error_text([&] { k.run(*c); }), k.expected);
    }
}

TEST_F(FakeServerTest, SilenceTimesOutAndLateRepliesAreDropped) {
    scenario({{"silent", true}});
    auto started = std::chrono::steady_clock::now();
    // With the server silent, opening waits out the 500 ms reply time-out and no longer, well
    // inside five seconds.
    EXPECT_EQ(test::error_text([&] { open(std::chrono::milliseconds(500)); }),
              "SSH error: Failed to create SFTP session: Timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

    // Only a link is asked for with STAT (for its target's type), so the slow path is one.
    write_shared(remote / "d" / "x-target", "x");
    std::filesystem::create_symlink("x-target", remote / "d" / "x");
    scenario({{"slow_paths", {{r("d/x"), 1500}}}});
    // The 700 ms time-out expires before the 1500 ms delay is over. 700 ms plus the 1200 ms wait
    // below passes 1500 ms, so the late reply has arrived before the read.
    auto c = open(std::chrono::milliseconds(700));
    EXPECT_EQ(test::error_text([&] { c->list_dir(r("d")); }), "SSH error: Failed to get metadata: Timeout");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the late STAT reply arrives meanwhile
    EXPECT_EQ(c->read_file(r("d/x")), "x");                        // and is not taken for this one's
}

TEST_F(FakeServerTest, ACancelEndsAWaitOnTheServerAtOnce) {
    write_shared(remote / "f", "data");
    // The server holds its answer to opening f for 3000 ms.
    scenario({{"slow_opens", {{r("f"), 3000}}}});
    auto c = open();
    std::stop_source stop;
    auto started = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    // The token in the options' second field is stopped 200 ms in. The download must then throw
    // TransferCancelled instead of waiting for the open.
    EXPECT_THROW(c->download_file(r("f"), l("f"), {{}, stop.get_token()}), TransferCancelled);
    canceller.join();
    // Well before the server's answer, which is dropped when it comes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    EXPECT_FALSE(std::filesystem::exists(local / "f"));
    // The client still works after the cancel, and the late answer to the cancelled open does not
    // disturb this read.
    EXPECT_EQ(c->read_file(r("f")), "data");
}

TEST_F(FakeServerTest, ADownloadCutOffKeepsItsPartForAResume) {
    std::string data = test::random_bytes(3u << 20);
    write_shared(remote / "f", data);
    // The server exits after 40 READs of a 3 MiB file, which cuts the download off partway.
    scenario({{"exit_after_reads", 40}});
    EXPECT_EQ(test::error_text([&] { open()->download_file(r("f"), l("f")); }),
              "SSH error: Failed to read from remote file: recv none message");
    // The final name is not created, and what arrived stays in f.k5part.
    EXPECT_FALSE(std::filesystem::exists(local / "f"));
    auto part = std::filesystem::file_size(local / "f.k5part");
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, data.size());

    scenario(Json::object());
    // The third field of the options asks for the resume. Once it succeeds, the part file is gone.
    open()->download_file(r("f"), l("f"), {{}, {}, true});
    EXPECT_EQ(read_file(local / "f"), data);
    EXPECT_FALSE(std::filesystem::exists(local / "f.k5part"));
    // scenario emptied the log, so these READs belong to the second run alone. 3 MiB is 96 chunks
    // of 32 KiB, so fewer READs than that means the saved part was not fetched again.
    EXPECT_EQ(requests("READ").size() * 32768 < data.size(), true);  // only what was missing was read
}

TEST_F(FakeServerTest, ListingTakesAttributesFromTheDirectoryRead) {
    write_shared(remote / "d" / "a", "aaa");
    std::filesystem::create_directories(remote / "d" / "sub");
    std::filesystem::create_symlink("sub", remote / "d" / "to-sub");
    scenario(Json::object());
    auto entries = open()->list_dir(r("d"));
    // The folder holds a file, a folder and a link to that folder. sub and to-sub sort first as
    // directories.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "sub");
    EXPECT_EQ(entries[1].name, "to-sub");
    EXPECT_TRUE(entries[1].is_directory);  // the link's target decides
    EXPECT_EQ(entries[2].size, 3u);
    // Plain entries take their size and type from the directory read itself. Only the link gets a
    // STAT, for its target, and nothing is asked with LSTAT.
    EXPECT_EQ(requests("STAT"), std::vector<std::string>{"STAT " + r("d/to-sub")});
    EXPECT_TRUE(requests("LSTAT").empty());
}

TEST_F(FakeServerTest, AListingThatNeverEndsMeetsItsBounds) {
    std::filesystem::create_directories(remote / "d");
    struct Case {
        Json scenario;
        std::chrono::milliseconds reply_timeout;
        std::string expected;
    } cases[] = {
        {{{"endless_listing", true}, {"batch", 2000}},
         std::chrono::seconds(10),
         "SSH error: Directory listing exceeds 100,000 entries"},
        // Each batch well within the reply time-out, the whole past six of them.
        {{{"endless_listing", true}, {"batch", 5}, {"listing_pause_ms", 200}},
         std::chrono::milliseconds(500),
         "SSH error: Directory listing took longer than 3 s"},
    };
    // With batches of 2000, the 100,000-entry cap is reached first. With 5 entries every 200 ms, 3
    // s yields only about 75 entries, so only the time limit can end that listing.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.expected);
        scenario(k.scenario);
        auto c = open(k.reply_timeout);
        EXPECT_EQ(test::error_text([&] { c->list_dir(r("d")); }), k.expected);
        // The session is still usable.
        EXPECT_FALSE(c->canonical(r("d")).empty());
    }
}

TEST_F(FakeServerTest, AFolderOfExactlyTheEntryCapIsListed) {
    // The server sends "." and ".." too: they are not entries and do not count.
    std::filesystem::create_directories(remote / "d");
    // The cap is the 100,000 named in the error text below.
    const std::size_t cap = SftpClient::kListingEntryCap;
    for (std::size_t n : {cap, cap + 1}) {
        SCOPED_TRACE(n);
        Json names = Json::array();
        for (std::size_t i = 0; i < n; ++i) names.push_back("e" + std::to_string(i));
        // Batches of 2000 keep the 100,000 names to about fifty replies.
        scenario({{"extra_names", names}, {"batch", 2000}});
        auto c = open();
        if (n == cap)
            EXPECT_EQ(c->list_dir(r("d")).size(), cap);
        else
            EXPECT_EQ(test::error_text([&] { c->list_dir(r("d")); }),
                      "SSH error: Directory listing exceeds 100,000 entries");
    }
}

TEST(SftpStatusNames, CodesZeroToEightAndBeyond) {
    const char* names[] = {"Ok",          "Eof",           "No such file",    "Permission denied",    "Failure",
                           "Bad message", "No connection", "Connection lost", "Operation unsupported"};
    // Codes 0 to 8 have names. Any other code, such as 11, reads "Unknown status" followed by the
    // number.
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(sftp::status_name(i), names[i]);
    EXPECT_EQ(sftp::status_name(11), "Unknown status 11");
}

}  // namespace
}  // namespace k5
