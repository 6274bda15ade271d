// A session's files on servers without SFTP: OpenSSH with no sftp subsystem, and Dropbear whose sftp-server
// cannot run. Everything goes over exec channels: listings by find or ls, contents by the SCP protocol.
#include "remote/scp/scp_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <thread>

#include "core/app_error.hpp"
#include "remote/scp/file_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "support/dropbear_server.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Dropbear as on a router: BusyBox's ls, find and stat, none of GNU's -printf or --time-style; and without
// stat at all.
enum class Peer { OpenSshWithoutSftp, Dropbear, DropbearBusyBox, DropbearBusyBoxWithoutStat };

std::string random_bytes(std::size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    return s;
}

// A manager that trusts the host keys in `known_hosts`, and the test user's session on the server at `port`.
std::shared_ptr<SSHManager> manager_trusting(const fs::path& known_hosts) {
    SshSettings settings;
    settings.known_hosts_file = known_hosts;
    return std::make_shared<SSHManager>(nullptr, settings);
}

std::string log_in(SSHManager& manager, std::uint16_t port, test::RecordingSink& sink) {
    SshLogin login;
    login.server_id = "server-1";
    login.host = "127.0.0.1";
    login.port = port;
    login.username = test::SshdServer::kUser;
    login.password = SecretText(test::SshdServer::kPassword);
    return manager.connect_login(login, sink);
}

class ScpFilesTest : public ::testing::TestWithParam<Peer> {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(test::DropbearServer::unavailable_reason());
        ::chmod(tmp.path().c_str(), 0755);
        remote = tmp / "remote";
        local = tmp / "local";
        fs::create_directories(remote);
        fs::create_directories(local);
        ::chmod(remote.c_str(), 0777);
        std::uint16_t port = 0;
        if (GetParam() != Peer::OpenSshWithoutSftp) {
            test::DropbearOptions options;
            if (GetParam() == Peer::DropbearBusyBox || GetParam() == Peer::DropbearBusyBoxWithoutStat) {
                K5_REQUIRE_PEER(test::missing_program("/usr/bin/busybox", "busybox"));
                options.busybox_applets = {"ls", "find", "stat"};
                if (GetParam() == Peer::DropbearBusyBoxWithoutStat) options.missing_programs = {"stat"};
            }
            dropbear = std::make_unique<test::DropbearServer>(options);
            dropbear->trust_in(tmp / "known_hosts");
            port = dropbear->port();
        } else {
            sshd = std::make_unique<test::SshdServer>(test::SshdOptions{.sftp_subsystem = ""});
            sshd->trust_in(tmp / "known_hosts");
            port = sshd->port();
        }
        manager = manager_trusting(tmp / "known_hosts");
        session = log_in(*manager, port, sink);
        files = FileSessions(manager).open(session);
    }
    void TearDown() override {
        files.reset();
        if (manager) manager->close();
    }
    std::string r(const std::string& name) const { return (remote / name).string(); }
    std::string l(const std::string& name) const { return (local / name).string(); }

    test::TempDir tmp;
    fs::path remote, local;
    test::RecordingSink sink;
    std::unique_ptr<test::SshdServer> sshd;
    std::unique_ptr<test::DropbearServer> dropbear;
    std::shared_ptr<SSHManager> manager;
    std::string session;
    std::shared_ptr<RemoteFiles> files;
};

TEST_P(ScpFilesTest, ListsEveryNameAsItIs) {
    EXPECT_STREQ(files->mode(), "scp");
    write_file(remote / "a b", "abc");
    write_file(remote / "-rf", "x");
    write_file(remote / "it's", "");
    write_file(remote / "new\nline", "x");
    fs::create_directory(remote / "sub");
    fs::create_symlink("a b", remote / "link");
    fs::create_symlink("nowhere", remote / "dangling");
    auto listed = files->list(remote.string());
    std::vector<std::string> names;
    for (const auto& e : listed) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "-rf", "a b", "dangling", "it's", "link", "new\nline"}));
    EXPECT_TRUE(listed[0].is_directory);
    EXPECT_EQ(listed[2].size, 3u);
    for (const auto& n : files->nodes(remote.string())) {
        SCOPED_TRACE(n.name);
        if (n.name == "link") {
            EXPECT_EQ(n.target, RemoteNode::Kind::File);
        }
        if (n.name == "dangling") {
            EXPECT_EQ(n.target, RemoteNode::Kind::Other);
        }
        if (n.name == "link" || n.name == "dangling") {
            EXPECT_EQ(n.kind, RemoteNode::Kind::Link);
        }
    }
    EXPECT_THROW(files->list(r("missing")), AppError);
}

TEST_P(ScpFilesTest, TransfersByteExactWithProgress) {
    std::string data = random_bytes(3'000'000);
    write_file(l("up.bin"), data);
    std::uint64_t last = 0;
    TransferControl c;
    c.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, data.size());
        EXPECT_GE(done, last);
        last = done;
    };
    files->upload_file(l("up.bin"), r("it's up.bin"), c);
    EXPECT_EQ(last, data.size());
    EXPECT_EQ(read_file(remote / "it's up.bin"), data);
    last = 0;
    files->download_file(r("it's up.bin"), l("down.bin"), c);
    EXPECT_EQ(last, data.size());
    EXPECT_EQ(read_file(local / "down.bin"), data);
    EXPECT_FALSE(fs::exists(l("down.bin.k5part")));
    // Empty files travel too.
    write_file(l("empty"), "");
    files->upload_file(l("empty"), r("empty"), {});
    files->download_file(r("empty"), l("empty2"), {});
    EXPECT_EQ(read_file(local / "empty2"), "");

    files->write_file(r("note.txt"), "héllo\n");
    EXPECT_EQ(files->read_file(r("note.txt"), {}), "héllo\n");
    auto missing = [&] {
        try {
            files->download_file(r("missing"), l("missing"), {});
        } catch (const AppError& e) {
            return e.detail();
        }
        return std::string("no error");
    }();
    EXPECT_NE(missing.find("Failed to read remote file"), std::string::npos) << missing;
    EXPECT_NE(missing.find("No such file"), std::string::npos) << missing;
    EXPECT_FALSE(fs::exists(l("missing.k5part")));
    // The SCP protocol ends a name at its line feed: such names are refused, both ways.
    write_file(remote / "new\nline", "x");
    for (auto copy : {std::function<void()>([&] { files->upload_file(l("up.bin"), r("new\nname"), {}); }),
                      std::function<void()>([&] { files->download_file(r("new\nline"), l("nl"), {}); })}) {
        try {
            copy();
            ADD_FAILURE() << "no error";
        } catch (const AppError& e) {
            EXPECT_NE(e.detail().find("SCP cannot carry a name with a line feed"), std::string::npos) << e.detail();
        }
    }
}

TEST_P(ScpFilesTest, FileOperations) {
    EXPECT_TRUE(files->make_directory(r("d")));
    EXPECT_FALSE(files->make_directory(r("d")));
    write_file(remote / "d" / "f", "1");
    files->write_file(r("g"), "2");  // the test user's own, so it may set its time
    files->rename(r("g"), r("h"));
    EXPECT_TRUE(fs::exists(remote / "h"));
    EXPECT_THROW(files->rename(r("h"), r("d")), AppError);
    files->set_modified(r("h"), 1'600'000'000);
    struct stat st {};
    ::stat(r("h").c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1'600'000'000);
    files->remove_file(r("h"));
    EXPECT_FALSE(fs::exists(remote / "h"));
    EXPECT_EQ(files->remove_tree(r("d"), true), 1u);
    EXPECT_TRUE(fs::exists(remote / "d" / "f"));
    EXPECT_EQ(files->remove_tree(r("d"), false), 1u);
    EXPECT_FALSE(fs::exists(remote / "d"));
    EXPECT_THROW(files->remove_directory(r("d")), AppError);
}

TEST_P(ScpFilesTest, CancelLeavesNoPart) {
    std::string data = random_bytes(8'000'000);
    write_file(l("big"), data);
    write_file(remote / "big", data);
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "upload" : "download");
        std::stop_source stop;
        TransferControl c;
        c.stop = stop.get_token();
        c.progress = [&](std::uint64_t done, std::uint64_t) {
            if (done > 1'000'000) stop.request_stop();
        };
        if (up)
            EXPECT_THROW(files->upload_file(l("big"), r("big-up"), c), TransferCancelled);
        else
            EXPECT_THROW(files->download_file(r("big"), l("big-down"), c), TransferCancelled);
    }
    EXPECT_FALSE(fs::exists(remote / "big-up"));
    EXPECT_FALSE(fs::exists(local / "big-down"));
    EXPECT_FALSE(fs::exists(local / "big-down.k5part"));
    // The server's scp ends with the transfer, not at logout.
    const std::string scp_of_big = "scp -f -- " + r("big");
    auto scp_left = [&] { return test::run_program({"/usr/bin/pgrep", "-f", "-x", scp_of_big}) == 0; };
    EXPECT_TRUE(test::eventually([&] { return !scp_left(); }, std::chrono::seconds(5))) << scp_of_big;
}

// Without stat either, a listing is `ls -la` read in the C locale: names without line feeds, times to the
// minute, links not followed; folders still download and delete.
class PosixLsTest : public ScpFilesTest {};

TEST_P(PosixLsTest, ListsDownloadsAndDeletesFolders) {
    fs::create_directories(remote / "tree" / "sub");
    write_file(remote / "tree" / "a b", "abc");
    write_file(remote / "tree" / "sub" / "deep", "d");
    fs::create_symlink("a b", remote / "tree" / "link");
    for (const char* dir : {"tree", "tree/sub"}) ::chmod((remote / dir).c_str(), 0777);  // the login's to delete
    auto listed = files->list(r("tree"));
    std::vector<std::string> names;
    for (const auto& e : listed) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "a b", "link"}));
    for (const auto& n : files->nodes(r("tree"))) {
        SCOPED_TRACE(n.name);
        EXPECT_LE(std::abs(n.mtime - static_cast<std::int64_t>(std::time(nullptr))), 120);
        if (n.name == "a b") EXPECT_EQ(n.size, 3u);
    }
    // What a link leads to is not known from `ls`: it stays behind, said so.
    auto skipped = files->download_dir(r("tree"), l("back"), {});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].reason, "a link that is not followed");
    EXPECT_EQ(read_file(local / "back" / "sub" / "deep"), "d");
    EXPECT_EQ(read_file(local / "back" / "a b"), "abc");
    EXPECT_EQ(files->remove_tree(r("tree"), true), 4u);
    EXPECT_EQ(files->remove_tree(r("tree"), false), 4u);
    EXPECT_FALSE(fs::exists(remote / "tree"));
}

INSTANTIATE_TEST_SUITE_P(Peers, PosixLsTest, ::testing::Values(Peer::DropbearBusyBoxWithoutStat),
                         [](const auto&) { return std::string("DropbearBusyBoxWithoutStat"); });

INSTANTIATE_TEST_SUITE_P(Peers, ScpFilesTest,
                         ::testing::Values(Peer::OpenSshWithoutSftp, Peer::Dropbear, Peer::DropbearBusyBox),
                         [](const auto& info) {
                             return info.param == Peer::Dropbear          ? "Dropbear"
                                    : info.param == Peer::DropbearBusyBox ? "DropbearBusyBox"
                                                                          : "OpenSshWithoutSftp";
                         });

// Servers without SFTP whose every command goes through a script of the test's (sshd's ForceCommand): it
// runs in the test's folder, or answers as a hostile server would.
class HostileScpTest : public ::testing::Test {
protected:
    void start(const std::string& force_command, ScpLimits limits = {}) {
        K5_REQUIRE_PEER(test::SshdServer::unavailable_reason());
        ::chmod(tmp.path().c_str(), 0755);
        remote = tmp / "remote";
        fs::create_directories(remote);
        ::chmod(remote.c_str(), 0777);
        write_file(tmp / "force", "#!/bin/sh\n" + force_command + "\n");
        ::chmod((tmp / "force").c_str(), 0755);
        sshd = std::make_unique<test::SshdServer>(
            test::SshdOptions{.extra_config = "ForceCommand " + (tmp / "force").string() + "\n", .sftp_subsystem = ""});
        sshd->trust_in(tmp / "known_hosts");
        manager = manager_trusting(tmp / "known_hosts");
        session = log_in(*manager, sshd->port(), sink);
        files = std::make_shared<ScpFiles>(manager, session, limits);
    }
    void TearDown() override {
        files.reset();
        if (manager) manager->close();
    }
    std::string error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.detail();
        }
        return "no error";
    }

    test::TempDir tmp;
    fs::path remote;
    test::RecordingSink sink;
    std::unique_ptr<test::SshdServer> sshd;
    std::shared_ptr<SSHManager> manager;
    std::string session;
    std::shared_ptr<ScpFiles> files;
};

// A path that starts with "-" is a path to every command, never an option (find took "-delete" as one and
// emptied the folder it ran in on a dry run).
TEST_F(HostileScpTest, PathsThatLookLikeOptionsStayPaths) {
    start("cd " + std::string(tmp.path() / "remote") + " && exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"");
    if (IsSkipped()) return;
    fs::create_directories(remote / "-delete" / "in");
    write_file(remote / "-delete" / "in" / "f", "1");
    write_file(remote / "keep", "k");
    for (const char* dir : {"-delete", "-delete/in"}) ::chmod((remote / dir).c_str(), 0777);  // the login's to delete
    EXPECT_EQ(files->remove_tree("-delete", true), 2u);
    EXPECT_TRUE(fs::exists(remote / "keep"));
    EXPECT_TRUE(fs::exists(remote / "-delete" / "in" / "f"));
    auto names = files->nodes("-delete");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].path, "-delete/in");
    EXPECT_TRUE(files->make_directory("-n"));
    files->rename("-n", "-m");
    EXPECT_TRUE(fs::is_directory(remote / "-m"));
    files->set_modified("-m", 1'600'000'000);
    struct stat st {};
    ::stat((remote / "-m").c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1'600'000'000);
    EXPECT_EQ(files->remove_tree("-delete", false), 2u);
    EXPECT_FALSE(fs::exists(remote / "-delete"));
    EXPECT_TRUE(fs::exists(remote / "keep"));
}

// Listings are bounded as over SFTP, in entries and in time, with the same texts; so is a read for the
// editor, which can also be cancelled.
TEST_F(HostileScpTest, EndlessAndSlowAnswersEndAtTheirLimits) {
    // Every listing a million entries, or, in a folder named "slow", one entry every 5 s; every scp a file
    // that trickles.
    start(R"(case $SSH_ORIGINAL_COMMAND in
  *scp*) echo $$; printf 'C0644 1000 f\n'; while :; do printf x; sleep 1; done ;;
  *slow*) echo F; while :; do printf -- '- f 1 1.0 644 n\0'; sleep 5; done ;;
  *) echo F; yes -- '- f 1 1.0 644 name' | head -n 1000000 | tr '\n' '\0' ;;
esac)",
          ScpLimits{.listing_time = std::chrono::seconds(2), .read_time = std::chrono::seconds(2)});
    if (IsSkipped()) return;
    ScpFiles patient(manager, session);  // the default 60 s, for a server slow to print 100,000 entries
    EXPECT_EQ(error_of([&] { patient.list("/many"); }), "Directory listing exceeds 100,000 entries");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of([&] { files->list("/slow"); }), "Directory listing took longer than 2 s");
    EXPECT_EQ(error_of([&] { files->read_file("/f", {}); }), "Failed to read remote file: it took longer than 2 s");
    // The editor's Cancel ends a read that would wait the whole minute.
    std::stop_source cancel;
    std::jthread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.request_stop();
    });
    EXPECT_THROW(patient.read_file("/f", cancel.get_token()), TransferCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
}

}  // namespace
}  // namespace k5
