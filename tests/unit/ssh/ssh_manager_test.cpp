// SSHManager against a real sshd: connecting, the terminal's events, input, resize and disconnect.
#include "remote/ssh/ssh_manager.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>

#include "support/error_text.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::SshdServer;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// "SHA256:<unpadded base64 of the blob's digest>", as OpenSSH shows a public key file's fingerprint.
std::string fingerprint_of(const std::filesystem::path& pub_file) {
    std::string pub = test::read_file(pub_file);
    std::string b64 = pub.substr(pub.find(' ') + 1);
    b64 = b64.substr(0, b64.find_first_of(" \n"));
    std::vector<unsigned char> blob(b64.size());
    int n =
        EVP_DecodeBlock(blob.data(), reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    n -= static_cast<int>(std::count(b64.end() - 2, b64.end(), '='));
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(blob.data(), static_cast<std::size_t>(n), digest);
    unsigned char out[64] = {0};
    EVP_EncodeBlock(out, digest, sizeof digest);
    std::string text(reinterpret_cast<char*>(out));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return "SHA256:" + text;
}

// A socket on a free loopback port: bound only, it refuses connections (and keeps the port from anyone
// else); listening, it accepts them and never says a word.
class LoopbackSocket {
public:
    explicit LoopbackSocket(bool listening) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
        if (listening && ::listen(fd_, 4) != 0) throw std::runtime_error("listen failed");
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~LoopbackSocket() { close(); }
    std::uint16_t port() const { return port_; }
    // Closing a listener resets the connections it has not accepted.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class SshManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        server = std::make_unique<SshdServer>();
        server->trust_in(tmp / "known_hosts");
        manager = std::make_unique<SSHManager>(nullptr, settings());
    }
    void TearDown() override {
        manager.reset();  // its output tasks emit to `sink`, so it goes first
        server.reset();
    }

    SshSettings settings() {
        SshSettings s;
        s.known_hosts_file = tmp / "known_hosts";
        return s;
    }

    SshLogin password_login(std::string password = SshdServer::kPassword) {
        SshLogin l;
        l.server_id = "server-1";
        l.host = "127.0.0.1";
        l.port = server->port();
        l.username = SshdServer::kUser;
        l.password = SecretText(password);
        return l;
    }

    SshLogin key_login(std::optional<std::string> key) {
        SshLogin l = password_login();
        l.password.reset();
        l.auth = AuthType::PrivateKey;
        if (key) l.private_key = SecretText(*key);
        return l;
    }

    std::string connect_error(const SshLogin& login) {
        return test::error_text([&] { manager->connect_login(login, sink); });
    }

    std::size_t session_count() {
        std::shared_lock lock(manager->sessions.lock);
        return manager->sessions.map.size();
    }

    test::TempDir tmp;
    test::RecordingSink sink;
    std::unique_ptr<SshdServer> server;
    std::unique_ptr<SSHManager> manager;
};

TEST_F(SshManagerTest, PasswordLoginGivesAnInteractiveTerminal) {
    std::string id = manager->connect_login(password_login(), sink);
    EXPECT_EQ(session_count(), 1u);

    // Computed values prove the text came from the shell, not from the terminal's echo of our input.
    manager->send_input(id, bytes("echo \"term=$TERM size=$(stty size) sum=$((40+2))\"\n"));
    EXPECT_TRUE(test::output_contains(sink, id, "term=xterm-256color size=30 120 sum=42"));

    manager->send_input(id, bytes("echo err-$((3+4)) >&2\n"));
    EXPECT_TRUE(test::output_contains(sink, id, "err-7"));

    manager->send_input(id, {});  // an empty chunk is fine
}

// The server's login banner comes first in the terminal, its line ends made terminal ones.
TEST_F(SshManagerTest, TheLoginBannerComesBeforeThePrompt) {
    test::write_file(tmp / "banner", "Authorized use only.\nHost: k5-banner-test\r\n");
    test::SshdOptions options;
    options.extra_config = "Banner " + (tmp / "banner").string() + "\n";
    server = std::make_unique<SshdServer>(options);
    server->trust_in(tmp / "known_hosts");
    std::string id = manager->connect_login(password_login(), sink);
    manager->send_input(id, bytes("echo done-$((6*7))\n"));
    ASSERT_TRUE(test::output_contains(sink, id, "done-42"));
    EXPECT_EQ(test::session_output(sink, id).rfind("Authorized use only.\r\nHost: k5-banner-test\r\n", 0), 0u)
        << test::session_output(sink, id);
}

// Terminal output keeps coming while the server renews the keys every MiB.
TEST_F(SshManagerTest, TerminalOutputGoesOnThroughKeyExchanges) {
    test::SshdOptions options;
    options.extra_config = "RekeyLimit 1M\n";
    server = std::make_unique<SshdServer>(options);
    server->trust_in(tmp / "known_hosts");
    std::string id = manager->connect_login(password_login(), sink);
    manager->send_input(id, bytes("seq 1 600000; echo finished-$((1+1))\n"));
    ASSERT_TRUE(test::output_contains(sink, id, "finished-2"));
    std::string out = test::session_output(sink, id);
    EXPECT_NE(out.find("\r\n599999\r\n600000\r\n"), std::string::npos);
    manager->send_input(id, bytes("echo still-$((2+3))\n"));
    EXPECT_TRUE(test::output_contains(sink, id, "still-5"));
}

// A program printing line by line while the page holds the session back: what piled up meanwhile reaches
// the page as one event rather than one per line, every line once and in order.
TEST_F(SshManagerTest, OutputHeldBackComesGatheredInOrder) {
    const std::filesystem::path printed = "/tmp/k5-gathered-" + std::to_string(::getpid());
    std::filesystem::remove(printed);
    std::string id = manager->connect_login(password_login(), sink);
    manager->send_input(id, bytes("stty -echo; echo ready-$((1+1))\n"));
    ASSERT_TRUE(test::output_contains(sink, id, "ready-2"));

    // The event that says "go" keeps the reader until every line has been printed.
    auto text_of = [](const Json& payload) {
        auto b = decode_json<std::vector<std::uint8_t>>(payload);
        return std::string(b.begin(), b.end());
    };
    // By value: it outlives this body, until the fixture ends the session.
    sink.on_emit = [id, printed, text_of](const std::string& name, const Json& payload) {
        if (name == "ssh-output-" + id && text_of(payload).find("go-2") != std::string::npos)
            test::eventually([&] { return std::filesystem::exists(printed); });
    };
    manager->send_input(id, bytes("echo go-$((1+1)); sleep 1; awk 'BEGIN { for (i = 1; i <= 3000; i++) { print i; "
                                  "fflush() } }'; sleep 1; touch " +
                                  printed.string() + "; echo done-$((1+1))\n"));
    ASSERT_TRUE(test::output_contains(sink, id, "done-2"));
    std::filesystem::remove(printed);

    std::string lines;
    for (int i = 1; i <= 3000; i++) lines += std::to_string(i) + "\r\n";
    EXPECT_NE(test::session_output(sink, id).find("go-2\r\n" + lines + "done-2"), std::string::npos);
    std::vector<std::string> events;
    for (const auto& [name, payload] : sink.events())
        if (name == "ssh-output-" + id) events.push_back(text_of(payload));
    auto go = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.find("go-2") != e.npos; });
    ASSERT_TRUE(go != events.end() && go + 1 != events.end());
    // The file appears a second after awk is done (time for sshd to pass the lines on, even on a busy
    // machine), but some may still be on their way: what had piled up comes as one event, the rest in a few
    // more, never one per line.
    EXPECT_GE(go[1].size(), lines.size() / 2) << go[1].substr(0, 200);
    auto done = std::find_if(go, events.end(), [](const auto& e) { return e.find("done-2") != e.npos; });
    EXPECT_LE(done - go, 8) << "after go: " << go[1].substr(0, 200);
}

TEST_F(SshManagerTest, WrongPasswordIsRefusedAndNothingIsRegistered) {
    EXPECT_EQ(connect_error(password_login("wrong")), "SSH error: Authentication failed: Permission denied (password)");
    EXPECT_EQ(session_count(), 0u);
}

TEST_F(SshManagerTest, MissingCredentialsAreReported) {
    SshLogin no_password = password_login();
    no_password.password.reset();
    sink.on_emit = [this](const std::string& name, const Json& payload) {
        if (name == "ssh-auth-prompt") manager->answer_auth_prompt(payload["promptId"], std::nullopt);
    };
    // Not saved is asked for; declined, the login ends.
    EXPECT_EQ(connect_error(no_password), "SSH error: Authentication failed: the login was cancelled");
    EXPECT_EQ(connect_error(key_login(std::nullopt)), "SSH error: Private key not found");
    EXPECT_EQ(connect_error(key_login("not a key")),
              "SSH error: Failed to decode private key: not a private key in a supported format (OpenSSH, PKCS#1 or "
              "PKCS#8 PEM)");
    EXPECT_EQ(session_count(), 0u);
}

TEST_F(SshManagerTest, PrivateKeysInEveryAcceptedForm) {
    for (auto form :
         {SshdServer::KeyForm::OpenSshEd25519, SshdServer::KeyForm::RsaPkcs1, SshdServer::KeyForm::RsaPkcs8}) {
        SCOPED_TRACE(static_cast<int>(form));
        std::string id = manager->connect_login(key_login(server->make_client_key(form)), sink);
        manager->send_input(id, bytes("echo \"user=$(whoami)\"\n"));
        EXPECT_TRUE(test::output_contains(sink, id, std::string("user=") + SshdServer::kUser));
    }
}

TEST_F(SshManagerTest, EncryptedKeysFailAtOnce) {
    for (auto form :
         {SshdServer::KeyForm::OpenSshEd25519, SshdServer::KeyForm::RsaPkcs1, SshdServer::KeyForm::RsaPkcs8}) {
        SCOPED_TRACE(static_cast<int>(form));
        EXPECT_EQ(
            connect_error(key_login(server->make_client_key(form, "secret"))),
            "SSH error: Failed to decode private key: the key is protected by a passphrase, which is not supported");
    }
    EXPECT_EQ(session_count(), 0u);
}

TEST_F(SshManagerTest, ChangedHostKeyIsRefusedBeforeAnyCredentialIsSent) {
    // The user is asked about the key first and trusts it: that records it.
    std::filesystem::remove(tmp / "known_hosts");
    sink.on_emit = [this](const std::string& name, const Json& payload) {
        if (name == "ssh-host-key-question") manager->answer_host_key(payload["question_id"].get<std::string>(), true);
    };
    const std::string old_fingerprint = fingerprint_of(server->dir() / "host_ed25519.pub");
    std::string first = manager->connect_login(password_login(), sink);
    manager->disconnect(first);
    std::string recorded = test::read_file(tmp / "known_hosts");
    std::string entry = "[127.0.0.1]:" + std::to_string(server->port()) + " ssh-ed25519 ";
    EXPECT_EQ(recorded.rfind(entry, 0), 0u) << recorded;
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "known_hosts").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    server->restart_with_new_host_key();
    std::size_t log_mark = server->log().size();
    std::string error = connect_error(password_login());

    EXPECT_EQ(error.rfind("SSH error: Failed to connect: the host key of [127.0.0.1]:" +
                              std::to_string(server->port()) + " has changed",
                          0),
              0u)
        << error;
    // The text names the old and the new key's fingerprint, and how to trust it again.
    EXPECT_NE(error.find("holds " + old_fingerprint), std::string::npos) << error;
    EXPECT_NE(error.find("ssh-ed25519 key " + fingerprint_of(server->dir() / "host_ed25519.pub")), std::string::npos)
        << error;
    EXPECT_NE(error.find("delete the line for [127.0.0.1]:" + std::to_string(server->port())), std::string::npos);
    EXPECT_NE(error.find((tmp / "known_hosts").string()), std::string::npos);
    EXPECT_EQ(test::read_file(tmp / "known_hosts"), recorded);
    EXPECT_EQ(session_count(), 0u);

    // The server saw the client leave after the key exchange, without a single authentication request.
    ASSERT_TRUE(test::eventually([&] {
        return server->log().find("Received disconnect", log_mark) != std::string::npos;
    })) << server->log().substr(log_mark);
    EXPECT_EQ(server->log().find("userauth-request", log_mark), std::string::npos) << server->log().substr(log_mark);
}

TEST_F(SshManagerTest, ResizeReachesAnIdleProgramAtOnce) {
    std::string id = manager->connect_login(password_login(), sink);
    manager->send_input(id, bytes(test::kSizeReporter));
    ASSERT_TRUE(test::output_contains(sink, id, "ready-2"));
    manager->resize_terminal(id, 100, 40);
    EXPECT_TRUE(test::output_contains(sink, id, "now=40 100"));
    manager->resize_terminal(id, 90, 33);
    manager->resize_terminal(id, 81, 25);
    EXPECT_TRUE(test::output_contains(sink, id, "now=25 81"));
}

TEST_F(SshManagerTest, ExitEndsTheTerminalWithOneStatusEvent) {
    std::string id = manager->connect_login(password_login(), sink);
    manager->send_input(id, bytes("exit 7\n"));
    ASSERT_TRUE(test::eventually([&] { return test::status_events(sink, id) == 1; }));
    // The shell's own end is told first, with its status, so the page can tell it from a lost connection.
    std::vector<std::pair<std::string, Json>> ending;
    for (const auto& [name, payload] : sink.events())
        if (name == "ssh-exit-" + id || name == "ssh-status-" + id) ending.emplace_back(name, payload);
    EXPECT_EQ(ending, (std::vector<std::pair<std::string, Json>>{{"ssh-exit-" + id, Json{{"exit_status", 7}}},
                                                                 {"ssh-status-" + id, Json("disconnected")}}));

    // The session stays registered: input still reaches the connection, but nobody applies a resize.
    manager->send_input(id, bytes("ignored\n"));
    EXPECT_EQ(test::error_text([&] { manager->resize_terminal(id, 100, 40); }),
              "SSH error: Failed to send resize request: the session's output reader has ended");
    EXPECT_EQ(test::status_events(sink, id), 1);
    EXPECT_EQ(session_count(), 1u);
}

TEST_F(SshManagerTest, ALostConnectionEndsTheTerminalWithoutAnExit) {
    std::string id = manager->connect_login(password_login(), sink);
    manager->send_input(id, bytes("echo up-$((1+1))\n"));
    ASSERT_TRUE(test::output_contains(sink, id, "up-2"));
    manager->send_input(id, bytes("kill -9 $PPID\n"));  // the server's side of this session dies
    ASSERT_TRUE(test::eventually([&] { return test::status_events(sink, id) == 1; }));
    for (const auto& [name, payload] : sink.events()) EXPECT_NE(name, "ssh-exit-" + id) << payload.dump();
}

TEST_F(SshManagerTest, DisconnectTwiceAndUnknownIds) {
    std::string id = manager->connect_login(password_login(), sink);
    manager->disconnect(id);
    EXPECT_EQ(session_count(), 0u);
    EXPECT_EQ(test::error_text([&] { manager->disconnect(id); }), "Not found: Session not found: " + id);
    EXPECT_EQ(test::error_text([&] { manager->send_input(id, bytes("x")); }), "Not found: Session not found: " + id);
    EXPECT_EQ(test::error_text([&] { manager->resize_terminal(id, 1, 1); }), "Not found: Session not found: " + id);
}

TEST_F(SshManagerTest, TwoConnectsGiveTwoSessions) {
    std::string a = manager->connect_login(password_login(), sink);
    std::string b = manager->connect_login(password_login(), sink);
    EXPECT_NE(a, b);
    EXPECT_EQ(session_count(), 2u);
    manager->send_input(a, bytes("echo from-$((10+1))\n"));
    manager->send_input(b, bytes("echo from-$((20+2))\n"));
    EXPECT_TRUE(test::output_contains(sink, a, "from-11"));
    EXPECT_TRUE(test::output_contains(sink, b, "from-22"));
    EXPECT_EQ(test::session_output(sink, a).find("from-22"), std::string::npos);
}

TEST_F(SshManagerTest, ClosingTheProfileEndsItsSessions) {
    std::string a = manager->connect_login(password_login(), sink);
    std::string b = manager->connect_login(password_login(), sink);
    manager->disconnect_all();
    EXPECT_TRUE(
        test::eventually([&] { return test::status_events(sink, a) == 1 && test::status_events(sink, b) == 1; }));
    EXPECT_EQ(session_count(), 0u);
    EXPECT_EQ(connect_error(password_login()), "Authentication error: No active profile");
}

TEST_F(SshManagerTest, AddressesAreTriedInResolverOrder) {
    LoopbackSocket refusing(false);
    std::uint16_t closed_port = refusing.port();
    SshSettings s = settings();
    std::uint16_t open_port = server->port();
    s.resolver = [&](const std::string&, std::uint16_t) {
        auto closed = resolve_host("127.0.0.1", closed_port);
        auto open = resolve_host("127.0.0.1", open_port);
        return std::vector<TcpEndpoint>{closed[0], open[0]};
    };
    manager = std::make_unique<SSHManager>(nullptr, s);
    manager->connect_login(password_login(), sink);
    EXPECT_EQ(session_count(), 1u);

    s.resolver = [](const std::string&, std::uint16_t) { return std::vector<TcpEndpoint>{}; };
    manager = std::make_unique<SSHManager>(nullptr, s);
    EXPECT_EQ(connect_error(password_login()), "SSH error: Failed to connect: could not resolve to any address");
    EXPECT_TRUE(resolve_host(std::string("127.0.0.1\0.evil", 15), 22).empty());

    s.resolver = [&](const std::string&, std::uint16_t) { return resolve_host("127.0.0.1", closed_port); };
    manager = std::make_unique<SSHManager>(nullptr, s);
    EXPECT_EQ(connect_error(password_login()), "SSH error: Failed to connect: Connection refused (os error 111)");
}

TEST_F(SshManagerTest, ASilentHostHoldsNoLockAndTimesOut) {
    LoopbackSocket listener(true);
    SshLogin silent = password_login();
    silent.port = listener.port();

    std::string live = manager->connect_login(password_login(), sink);
    auto stuck = std::async(std::launch::async, [&] { return connect_error(silent); });
    // While the silent host keeps that connect waiting, the other session works.
    manager->send_input(live, bytes("echo still-$((5+5))\n"));
    EXPECT_TRUE(test::output_contains(sink, live, "still-10"));
    manager->disconnect(live);
    EXPECT_EQ(stuck.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    listener.close();
    EXPECT_EQ(stuck.get().rfind("SSH error: Failed to connect: ", 0), 0u);

    // And a host that stays silent runs into the handshake's time limit.
    LoopbackSocket quiet(true);
    SshSettings s = settings();
    s.timeouts.handshake = std::chrono::milliseconds(300);
    manager = std::make_unique<SSHManager>(nullptr, s);
    silent.port = quiet.port();
    EXPECT_EQ(connect_error(silent), "SSH error: Failed to connect: the SSH handshake timed out after 300 ms");
}

// A host that never completes the TCP handshake (here: a listener whose queue is full) runs into the
// connect's time limit, and the error names it.
TEST_F(SshManagerTest, ATcpConnectWithoutAnswerNamesItsLimit) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<UniqueFd> queued;  // fill the queue: further handshakes get no answer
    for (int i = 0; i < 4; ++i) {
        UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        queued.push_back(std::move(fd));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SshSettings s = settings();
    s.timeouts.tcp_connect = std::chrono::milliseconds(300);
    manager = std::make_unique<SSHManager>(nullptr, s);
    SshLogin login = password_login();
    login.port = ntohs(addr.sin_port);
    EXPECT_EQ(connect_error(login),
              "SSH error: Failed to connect: Connection timed out (os error 110): no answer within 300 ms");
    ::close(listener);
}

}  // namespace
}  // namespace k5
