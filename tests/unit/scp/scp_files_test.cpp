// A session's files on servers without SFTP: OpenSSH with no sftp subsystem, and Dropbear whose sftp-server
// cannot run. Everything goes over exec channels: listings by find or ls, contents by the SCP protocol.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "core/app_error.hpp"
#include "remote/scp/file_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "remote/transfer/transfer_registry.hpp"
#include "support/dropbear_server.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/sshd_server.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

enum class Peer { OpenSshWithoutSftp, Dropbear };

std::string random_bytes(std::size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    return s;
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
        if (GetParam() == Peer::Dropbear) {
            dropbear = std::make_unique<test::DropbearServer>();
            dropbear->trust_in(tmp / "known_hosts");
            port = dropbear->port();
        } else {
            sshd = std::make_unique<test::SshdServer>(test::SshdOptions{.sftp_subsystem = ""});
            sshd->trust_in(tmp / "known_hosts");
            port = sshd->port();
        }
        SshSettings settings;
        settings.known_hosts_file = tmp / "known_hosts";
        manager = std::make_shared<SSHManager>(nullptr, settings);
        SshLogin login;
        login.server_id = "server-1";
        login.host = "127.0.0.1";
        login.port = port;
        login.username = test::SshdServer::kUser;
        login.password = SecretText(test::SshdServer::kPassword);
        session = manager->connect_login(login, sink);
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
    EXPECT_EQ(files->read_file(r("note.txt")), "héllo\n");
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
}

TEST_P(ScpFilesTest, FoldersBothWaysSkipWhatCannotTravel) {
    fs::create_directories(local / "tree" / "a" / "b");
    fs::create_directories(local / "tree" / "empty");
    write_file(local / "tree" / "a" / "b" / "deep.txt", "deep");
    write_file(local / "tree" / "top.txt", "top");
    write_file(local / "tree" / "new\nline", "x");
    auto skipped = files->upload_dir(l("tree"), r("tree"), {});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].reason, "a name with a line break");
    EXPECT_EQ(read_file(remote / "tree" / "a" / "b" / "deep.txt"), "deep");
    EXPECT_TRUE(fs::is_directory(remote / "tree" / "empty"));

    write_file(remote / "tree" / "new\nline", "x");
    skipped = files->download_dir(r("tree"), l("back"), {});
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(read_file(local / "back" / "a" / "b" / "deep.txt"), "deep");
    EXPECT_EQ(read_file(local / "back" / "top.txt"), "top");
    EXPECT_TRUE(fs::is_directory(local / "back" / "empty"));
}

INSTANTIATE_TEST_SUITE_P(Peers, ScpFilesTest, ::testing::Values(Peer::OpenSshWithoutSftp, Peer::Dropbear),
                         [](const auto& info) {
                             return info.param == Peer::Dropbear ? "Dropbear" : "OpenSshWithoutSftp";
                         });

}  // namespace
}  // namespace k5
