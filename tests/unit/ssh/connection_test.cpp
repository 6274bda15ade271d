// The connection actor against a real sshd: channels, the order of what arrives, flow control both ways.
#include "remote/ssh/connection.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "remote/ssh/tcp_connect.hpp"
#include "support/sshd_server.hpp"
#include "unit/port_forward/tcp_peers.hpp"

namespace k5 {
namespace {

using test::SshdServer;
using Kind = SshChannelMessage::Kind;

std::shared_ptr<SshConnection> connect_to(const SshdServer& server) {
    SshConnectOptions options;
    options.verify_host_key = [](const SshHostKey&) { return std::nullopt; };
    auto conn = SshConnection::establish(connect_tcp(resolve_host("127.0.0.1", server.port()), std::chrono::seconds(5)),
                                         options);
    conn->authenticate_password(SshdServer::kUser, SshdServer::kPassword);
    return conn;
}

// Everything a channel delivers until its stream ends.
struct Received {
    std::string out, err;
    std::vector<Kind> kinds;  // in arrival order, runs of data collapsed
    std::optional<int> exit_status;
};

Received read_all(SshChannel& ch) {
    Received r;
    while (auto m = ch.next()) {
        if (r.kinds.empty() || r.kinds.back() != m->kind) r.kinds.push_back(m->kind);
        if (m->kind == Kind::Data) r.out.append(m->bytes.begin(), m->bytes.end());
        if (m->kind == Kind::ExtendedData) r.err.append(m->bytes.begin(), m->bytes.end());
        if (m->kind == Kind::ExitStatus) r.exit_status = m->exit_status;
    }
    return r;
}

std::string sha256_hex(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : d) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

class SshConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        server = std::make_unique<SshdServer>();
    }
    std::unique_ptr<SshdServer> server;
};

TEST_F(SshConnectionTest, ExecKeepsStdoutAndStderrApartAndInOrder) {
    auto conn = connect_to(*server);
    auto ch = conn->open_session();
    ASSERT_TRUE(ch->request_exec("echo one; echo two >&2; sleep 0.2; echo three; exit 3"));
    Received r = read_all(*ch);
    EXPECT_EQ(r.out, "one\nthree\n");
    EXPECT_EQ(r.err, "two\n");
    EXPECT_EQ(r.exit_status, 3);
    // The server sends the exit status and the end of data in either order; the close comes last.
    std::vector<Kind> expected = {Kind::Data, Kind::ExtendedData, Kind::Data, Kind::ExitStatus, Kind::Eof, Kind::Close};
    ASSERT_EQ(r.kinds.size(), expected.size());
    if (r.kinds[3] == Kind::Eof) std::swap(expected[3], expected[4]);
    EXPECT_EQ(r.kinds, expected);
}

TEST_F(SshConnectionTest, AWriteLargerThanTheWindowIsSentWhole) {
    auto conn = connect_to(*server);
    auto ch = conn->open_session();
    ASSERT_TRUE(ch->request_exec("sha256sum"));
    std::string data;
    for (int i = 0; data.size() < 5'000'000; ++i) data += std::to_string(i) + ",";
    ASSERT_TRUE(ch->write({data.begin(), data.end()}));  // far more than the server's window; nothing waits
    ch->send_eof();                                      // goes after the data
    EXPECT_EQ(read_all(*ch).out, sha256_hex(data) + "  -\n");
}

TEST_F(SshConnectionTest, ASlowReaderGetsEverythingInOrder) {
    auto conn = connect_to(*server);
    auto ch = conn->open_session();
    ASSERT_TRUE(ch->request_exec("seq 1 3000000"));
    // Not reading for a while lets the channel's queue fill up and the server's window close.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::ostringstream expected;
    for (int i = 1; i <= 3000000; ++i) expected << i << "\n";
    Received r = read_all(*ch);
    EXPECT_EQ(r.out.size(), expected.str().size());
    EXPECT_TRUE(r.out == expected.str());
    EXPECT_EQ(r.kinds.back(), Kind::Close);
}

TEST_F(SshConnectionTest, DirectTcpipCarriesBytesBothWays) {
    auto conn = connect_to(*server);
    // Through the tunnel to the server's own SSH port: it greets first, then answers our greeting.
    auto ch = conn->open_direct_tcpip("127.0.0.1", server->port(), "127.0.0.1", 40000);
    auto first = ch->next();
    ASSERT_TRUE(first && first->kind == Kind::Data);
    EXPECT_EQ(std::string(first->bytes.begin(), first->bytes.end()).rfind("SSH-2.0-OpenSSH", 0), 0u);
    std::string hello = "SSH-2.0-k5probe\r\n";
    ch->write({hello.begin(), hello.end()});
    std::string answer;
    while (answer.find("curve25519") == std::string::npos) {  // the server's key exchange offer
        auto m = ch->next();
        ASSERT_TRUE(m.has_value()) << answer;
        answer.append(m->bytes.begin(), m->bytes.end());
    }
}

// The server asks for new keys every MiB: uploads, downloads and several channels go on through each
// exchange, whatever arrives while it runs.
TEST_F(SshConnectionTest, TransfersGoOnThroughRepeatedKeyExchanges) {
    test::SshdOptions rekeying;
    rekeying.extra_config = "RekeyLimit 1M\n";
    server = std::make_unique<SshdServer>(rekeying);
    auto conn = connect_to(*server);
    auto up = conn->open_session();
    ASSERT_TRUE(up->request_exec("sha256sum"));
    auto down = conn->open_session();
    ASSERT_TRUE(down->request_exec("seq 1 2000000"));
    std::string data;
    for (int i = 0; data.size() < 8'000'000; ++i) data += std::to_string(i) + ";";
    ASSERT_TRUE(up->write({data.begin(), data.end()}));
    up->send_eof();
    std::ostringstream expected;
    for (int i = 1; i <= 2000000; ++i) expected << i << "\n";
    Received r = read_all(*down);
    EXPECT_EQ(r.out.size(), expected.str().size());
    EXPECT_TRUE(r.out == expected.str());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(read_all(*up).out, sha256_hex(data) + "  -\n");
    EXPECT_FALSE(conn->is_closed());
    std::string log = server->log();
    std::size_t exchanges = 0;
    for (std::size_t at = 0; (at = log.find("SSH2_MSG_KEXINIT sent", at)) != std::string::npos; ++at) ++exchanges;
    EXPECT_GE(exchanges, 10u);  // the first one, then one per MiB
}

TEST_F(SshConnectionTest, RefusalsAndTheEndOfTheConnection) {
    test::SshdOptions no_forwarding;
    no_forwarding.allow_tcp_forwarding = false;
    server = std::make_unique<SshdServer>(no_forwarding);
    auto conn = connect_to(*server);
    EXPECT_THROW(conn->open_direct_tcpip("127.0.0.1", server->port(), "127.0.0.1", 40000), SshFailure);

    auto ch = conn->open_session();
    EXPECT_FALSE(ch->request_subsystem("no-such-subsystem"));  // refused, the channel stays usable
    EXPECT_TRUE(ch->request_exec("echo fine"));
    EXPECT_EQ(read_all(*ch).out, "fine\n");

    auto idle = conn->open_session();
    conn->disconnect();
    EXPECT_FALSE(idle->next().has_value());  // the stream ends with the connection
    EXPECT_TRUE(idle->ended());
    EXPECT_TRUE(conn->is_closed());
    EXPECT_FALSE(conn->send_data(idle->id(), {1, 2, 3}));
    EXPECT_THROW(conn->open_session(), SshFailure);
}

// A listener whose accept queue is full: connections to it hang in the handshake, so the server's answer
// to a tunnel opened towards it stays pending.
class SaturatedListener {
public:
    SaturatedListener() : listener_(test::listening_socket(0)), port_(test::port_of(listener_.get())) {
        sockaddr_in a = test::loopback(port_);
        for (int i = 0; i < 3; ++i) {  // fill the queue; the attempts past it stay in flight
            fillers_.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
            ::connect(fillers_.back().get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    std::uint16_t port() const { return port_; }

private:
    UniqueFd listener_;
    std::uint16_t port_;
    std::vector<UniqueFd> fillers_;
};

// While opens wait for the server, traffic on other channels still flows: the requests and data other
// threads hand over meanwhile go out at once instead of waiting for the pending opens to end.
TEST_F(SshConnectionTest, PendingOpensHoldNothingElseUp) {
    SaturatedListener stuck;
    SshConnectOptions options;
    options.verify_host_key = [](const SshHostKey&) { return std::nullopt; };
    options.timeouts.request = std::chrono::seconds(20);
    auto conn = SshConnection::establish(
        connect_tcp(resolve_host("127.0.0.1", server->port()), std::chrono::seconds(5)), options);
    conn->authenticate_password(SshdServer::kUser, SshdServer::kPassword);
    auto echo = conn->open_session();
    ASSERT_TRUE(echo->request_exec("cat"));

    std::atomic<int> opens_ended{0};
    std::vector<std::jthread> openers;
    for (int i = 0; i < 3; ++i)
        openers.emplace_back([&] {
            try {
                conn->open_direct_tcpip("127.0.0.1", stuck.port(), "127.0.0.1", 40000);
            } catch (const SshFailure&) {
            }
            ++opens_ended;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the opens are on their way
    // Round trips through `cat`; each lands while the opens are stepped again and again.
    for (int i = 0; i < 300; ++i) {
        std::string line = std::to_string(i) + "\n";
        ASSERT_TRUE(echo->write({line.begin(), line.end()}));
        std::string got;
        while (got.size() < line.size()) {
            auto m = echo->next();
            ASSERT_TRUE(m.has_value());
            got.append(m->bytes.begin(), m->bytes.end());
        }
        ASSERT_EQ(got, line);
    }
    // A round trip held up behind the opens would have waited for them to time out.
    EXPECT_EQ(opens_ended.load(), 0);
    conn->disconnect();
}

}  // namespace
}  // namespace k5
