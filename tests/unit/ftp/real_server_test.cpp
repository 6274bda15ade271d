// The client against a real FTP server (pyftpdlib), in passive and in active mode.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "remote/ftp/ftp_operations.hpp"
#include "remote/ftp/ftp_sessions.hpp"
#include "support/error_text.hpp"
#include "support/ftp_test_server.hpp"

namespace k5::ftp {
namespace {

// The sessions these tests connect, as one open profile holds them.
FtpSessions SESSIONS;

using test::error_text;

using test::FtpTestServer;
namespace fs = std::filesystem;

// Returns the entry names sorted, so a test can compare a listing without depending on the order
// in which the server sends its lines.
std::vector<std::string> names_of(const std::vector<FtpFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.name);
    std::sort(out.begin(), out.end());
    return out;
}

// Bytes that an ASCII-mode transfer would change: every byte value and both line ends, past several buffers.
std::string binary_sample() {
    // The loop appends whole passes and stops on the first pass that reaches 300,000 bytes, so the
    // sample ends a little past that size.
    std::string s;
    while (s.size() < 300'000) {
        for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
        s += "a\nb\r\nc\0\xff\n\r";
    }
    return s;
}

// The parameter picks the data-connection mode: true runs each test in passive mode, false in
// active mode. One server started in SetUpTestSuite serves every test of both instantiations.
class FtpRealServer : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<FtpTestServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    // With no argument the mode is left unset and the client decides; open_session always passes
    // the mode under test.
    static FtpLogin login(std::optional<bool> passive = std::nullopt) {
        return FtpLogin{"127.0.0.1", server_->port(), FtpTestServer::kUser, SecretText(FtpTestServer::kPassword),
                        "ftp",       passive};
    }
    // A session in the mode under test, with its own directory "/<id>" on the server.
    std::string open_session(const std::string& name, const FtpLimits& limits = {}) {
        // The mode suffix gives the passive and active runs of the same test separate session ids
        // and separate server directories, because SESSIONS and the server are shared by both.
        std::string id = name + (GetParam() ? "-passive" : "-active");
        // The directory is created on the server's disk before connecting, so the "/<id>/..."
        // paths that the tests use already exist.
        fs::create_directories(server_->root() / id);
        connect_ftp_session(SESSIONS, id, login(GetParam()), limits);
        // Each id is recorded so that TearDown disconnects it after the test body, whether or not
        // its expectations held.
        opened_.push_back(id);
        return id;
    }
    void TearDown() override {
        for (const auto& id : opened_) SESSIONS.disconnect(id);
    }

    // This is a static inline member, so it is a single pointer for the whole suite; it is null
    // until SetUpTestSuite runs and is reset after the last test.
    static inline std::unique_ptr<FtpTestServer> server_;
    std::vector<std::string> opened_;
};

// The name generator turns the bool into a "Passive" or "Active" suffix on each test name.
INSTANTIATE_TEST_SUITE_P(Modes, FtpRealServer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

TEST_P(FtpRealServer, FilesTravelBothWaysByteForByte) {
    std::string id = open_session("binary");
    const std::string sample = binary_sample();
    ftp_upload_file(SESSIONS, id, "/" + id + "/up.bin", sample);
    // EXPECT_TRUE over a comparison keeps a failure from printing both strings of more than
    // 300,000 bytes.
    EXPECT_TRUE(server_->read_file(id + "/up.bin") == sample);

    server_->write_file(id + "/down.bin", sample);
    EXPECT_TRUE(ftp_download_file(SESSIONS, id, "/" + id + "/down.bin") == sample);

    // An empty upload must still create a zero-length file, and downloading it must give back an
    // empty string rather than fail.
    ftp_upload_file(SESSIONS, id, "/" + id + "/empty", "");
    EXPECT_TRUE(fs::exists(server_->root() / id / "empty"));
    EXPECT_EQ(fs::file_size(server_->root() / id / "empty"), 0u);
    EXPECT_EQ(ftp_download_file(SESSIONS, id, "/" + id + "/empty"), "");
}

TEST_P(FtpRealServer, ListsAndChangesEntries) {
    std::string id = open_session("manage");
    const fs::path dir = server_->root() / id;
    // The two spaces in this name check that the listing parser keeps whitespace inside a name.
    fs::create_directory(dir / "my  docs");
    server_->write_file(id + "/a.txt", "12345");
    // This relative link points at a.txt in the same folder; the listing must report it under its
    // own name and not as a directory.
    fs::create_symlink("a.txt", dir / "link");

    auto files = ftp_list_directory(SESSIONS, id, "/" + id);
    // After sorting, the expected order is "a.txt" < "link" < "my  docs", so the listing holds
    // exactly these three entries.
    EXPECT_EQ(names_of(files), (std::vector<std::string>{"a.txt", "link", "my  docs"}));
    for (const auto& f : files) {
        // Each path is built from the listed directory plus the entry name; only "my  docs" may be
        // flagged as a directory.
        EXPECT_EQ(f.path, "/" + id + "/" + f.name);
        EXPECT_EQ(f.is_directory, f.name == "my  docs");
        if (f.name == "a.txt") {
            EXPECT_EQ(f.size, 5u);
            EXPECT_EQ(f.permissions.front(), '-');
        }
    }

    // Each change is checked on the server's disk right after the call, so a failure points at the
    // operation that caused it.
    ftp_rename(SESSIONS, id, "/" + id + "/a.txt", "/" + id + "/b.txt");
    EXPECT_TRUE(fs::exists(dir / "b.txt"));
    ftp_delete_file(SESSIONS, id, "/" + id + "/b.txt");
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
    ftp_create_directory(SESSIONS, id, "/" + id + "/new");
    EXPECT_TRUE(fs::is_directory(dir / "new"));
    ftp_delete_directory(SESSIONS, id, "/" + id + "/new");
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_TRUE(ftp_list_directory(SESSIONS, id, "/" + id + "/my  docs").empty());
}

TEST_P(FtpRealServer, RefusalsCarryTheServersReply) {
    std::string id = open_session("refusals");
    const std::string d = "/" + id;
    const std::string missing = "Invalid response: [550] 550 No such file or directory.\r\n";
    // "full/inner" gives a directory that already exists, which makes the mkdir fail, and one that
    // is not empty, which makes the rmdir fail.
    fs::create_directories(server_->root() / id / "full" / "inner");

    EXPECT_EQ(error_text([&] { ftp_list_directory(SESSIONS, id, d + "/nope"); }),
              "FTP error: Failed to change directory: " + missing);
    EXPECT_EQ(error_text([&] { ftp_download_file(SESSIONS, id, d + "/nope"); }),
              "FTP error: Failed to download: " + missing);
    EXPECT_EQ(error_text([&] { ftp_delete_file(SESSIONS, id, d + "/nope"); }),
              "FTP error: Failed to delete: " + missing);
    EXPECT_EQ(error_text([&] { ftp_delete_directory(SESSIONS, id, d + "/nope"); }),
              "FTP error: Failed to delete directory: " + missing);
    EXPECT_EQ(error_text([&] { ftp_rename(SESSIONS, id, d + "/nope", d + "/other"); }),
              "FTP error: Failed to rename: " + missing);
    EXPECT_EQ(error_text([&] { ftp_create_directory(SESSIONS, id, d + "/full"); }),
              "FTP error: Failed to create directory: Invalid response: [550] 550 File exists.\r\n");
    // Only the prefix is checked here, because the exact reply text for a non-empty directory is
    // not fixed by this test.
    EXPECT_NE(error_text([&] {
                  ftp_delete_directory(SESSIONS, id, d + "/full");
              }).find("Failed to delete directory: Invalid response"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(server_->root() / id / "full" / "inner"));
    // rfind with position 0 is a starts-with test: the upload into a missing folder must fail with
    // this prefix, whatever reply follows.
    EXPECT_EQ(error_text([&] {
                  ftp_upload_file(SESSIONS, id, d + "/nope/x", "x");
              }).rfind("FTP error: Failed to upload: ", 0),
              0u);
    // still in step after every refusal
    EXPECT_EQ(names_of(ftp_list_directory(SESSIONS, id, d)), std::vector<std::string>{"full"});
}

// Listing a directory changes into it, as the "Failed to change directory" errors show, so later
// relative names resolve against "/<id>/pub".
TEST_P(FtpRealServer, RelativePathsStartFromTheLastListedDirectory) {
    std::string id = open_session("relative");
    server_->write_file(id + "/pub/readme.txt", "read me");
    ftp_list_directory(SESSIONS, id, "/" + id + "/pub");
    EXPECT_EQ(ftp_download_file(SESSIONS, id, "readme.txt"), "read me");
    ftp_upload_file(SESSIONS, id, "copy.txt", "copied");
    EXPECT_EQ(server_->read_file(id + "/pub/copy.txt"), "copied");
}

TEST_P(FtpRealServer, LineBreaksAndNulInArgumentsAreRefusedBeforeSending) {
    std::string id = open_session("inject");
    const std::string d = "/" + id;
    server_->write_file(id + "/victim", "keep");
    const std::string refused = "Invalid argument: CR, LF and NUL characters are not allowed";
    // The first two values try to slip a DELE command in after a line end. The third is built with
    // an explicit length of 3, because a plain literal would end at the NUL.
    for (std::string bad :
         {std::string("x\r\nDELE ") + d + "/victim", "x\nDELE " + d + "/victim", std::string("x\0y", 3)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(error_text([&] { ftp_delete_file(SESSIONS, id, bad); }), "FTP error: Failed to delete: " + refused);
        EXPECT_EQ(error_text([&] { ftp_delete_directory(SESSIONS, id, bad); }),
                  "FTP error: Failed to delete directory: " + refused);
        EXPECT_EQ(error_text([&] { ftp_create_directory(SESSIONS, id, bad); }),
                  "FTP error: Failed to create directory: " + refused);
        EXPECT_EQ(error_text([&] { ftp_download_file(SESSIONS, id, bad); }),
                  "FTP error: Failed to download: " + refused);
        EXPECT_EQ(error_text([&] { ftp_upload_file(SESSIONS, id, bad, "x"); }),
                  "FTP error: Failed to upload: " + refused);
        EXPECT_EQ(error_text([&] { ftp_list_directory(SESSIONS, id, bad); }),
                  "FTP error: Failed to change directory: " + refused);
        // Both rename arguments are checked, since either one would be sent in its own command.
        EXPECT_EQ(error_text([&] { ftp_rename(SESSIONS, id, d + "/victim", bad); }),
                  "FTP error: Failed to rename: " + refused);
        EXPECT_EQ(error_text([&] { ftp_rename(SESSIONS, id, bad, d + "/other"); }),
                  "FTP error: Failed to rename: " + refused);
    }
    // The victim file is intact and the listing is unchanged, so none of the smuggled DELE
    // commands reached the server.
    EXPECT_EQ(server_->read_file(id + "/victim"), "keep");
    EXPECT_EQ(names_of(ftp_list_directory(SESSIONS, id, d)), std::vector<std::string>{"victim"});
}

// With a limit of 1000, a 5000-byte download and a 1001-byte upload are refused, while a file of
// exactly 1000 bytes passes, so the limit is inclusive.
TEST_P(FtpRealServer, TransfersAboveTheLimitAreRefused) {
    FtpLimits limits;
    limits.max_transfer_bytes = 1000;
    std::string id = open_session("limit", limits);
    server_->write_file(id + "/big", std::string(5000, 'b'));
    server_->write_file(id + "/fits", std::string(1000, 'f'));
    const std::string too_large = "File is larger than the 1000 bytes limit for FTP transfers";
    EXPECT_EQ(error_text([&] { ftp_download_file(SESSIONS, id, "/" + id + "/big"); }),
              "FTP error: Failed to download: " + too_large);
    EXPECT_EQ(error_text([&] { ftp_upload_file(SESSIONS, id, "/" + id + "/up", std::string(1001, 'u')); }),
              "FTP error: Failed to upload: " + too_large);
    // A refused upload leaves no file behind on the server.
    EXPECT_FALSE(fs::exists(server_->root() / id / "up"));
    EXPECT_EQ(ftp_download_file(SESSIONS, id, "/" + id + "/fits"), std::string(1000, 'f'));
}

// Unlike FtpRealServer, this fixture starts its own server for each test and does not set the data
// mode.
class FtpRealServerSessions : public ::testing::Test {
protected:
    FtpTestServer server_;
    FtpLogin login(const std::string& password = FtpTestServer::kPassword) {
        return FtpLogin{"127.0.0.1", server_.port(), FtpTestServer::kUser, SecretText(password), "ftp", std::nullopt};
    }
};

TEST_F(FtpRealServerSessions, ConnectsWithTheRightPasswordOnly) {
    // All three attempts use the same id; the two refused logins must not replace or break the
    // session that is already registered.
    connect_ftp_session(SESSIONS, "login", login());
    EXPECT_EQ(error_text([&] { connect_ftp_session(SESSIONS, "login", login("wrong")); }),
              "FTP error: Login failed: Invalid response: [530] 530 Authentication failed.\r\n");
    EXPECT_EQ(error_text([&] { connect_ftp_session(SESSIONS, "login", login("")); }),
              "FTP error: Login failed: Invalid response: [530] 530 Authentication failed.\r\n");
    // the failed attempts left the registered session as it was
    EXPECT_TRUE(ftp_list_directory(SESSIONS, "login", "/").empty());
    SESSIONS.disconnect("login");
}

// Once disconnected, the id is unknown to every operation. Disconnecting it again, or
// disconnecting an id that never existed, is not an error.
TEST_F(FtpRealServerSessions, DisconnectEndsTheSessionAndUnknownIdsAreNoError) {
    connect_ftp_session(SESSIONS, "bye", login());
    SESSIONS.disconnect("bye");
    EXPECT_EQ(error_text([&] { ftp_list_directory(SESSIONS, "bye", "/"); }), "FTP error: Session not found");
    SESSIONS.disconnect("bye");
    SESSIONS.disconnect("never-connected");
    EXPECT_EQ(error_text([&] { ftp_delete_file(SESSIONS, "never-connected", "/x"); }), "FTP error: Session not found");
}

TEST_F(FtpRealServerSessions, UnreachableServerFailsToConnect) {
    // a bound socket that does not listen: its port refuses connections
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address has port 0, so bind lets the kernel choose a free port, and getsockname
    // reads that port back. Since the socket never listens, connecting to it is refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    FtpLogin to_closed = login();
    // The port read back is in network byte order, and ntohs converts it for the login.
    to_closed.port = ntohs(a.sin_port);
    EXPECT_EQ(error_text([&] { connect_ftp_session(SESSIONS, "refused", to_closed); }),
              "FTP error: Failed to connect: Connection error: Connection refused (os error 111)");
    ::close(fd);
}

}  // namespace
}  // namespace k5::ftp
