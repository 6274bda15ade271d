// The user's own SSH set-up against real sshd instances: an ssh-agent, key files with passphrases,
// keep-alives noticing a frozen server, and jump hosts (a chain of two).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "remote/sftp/sftp_client.hpp"
#include "remote/sftp/sftp_sessions.hpp"
#include "remote/ssh/ssh_manager.hpp"
#include "support/error_text.hpp"
#include "support/scoped_env.hpp"
#include "support/sshd_server.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

using test::process_tree;
using test::SshdServer;

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A real ssh-agent on a socket of its own, stopped by its PID.
class SshAgent {
public:
    explicit SshAgent(const std::filesystem::path& dir) : socket_(dir / "agent.sock") {
        const char* argv[] = {"/usr/bin/ssh-agent", "-D", "-a", socket_.c_str(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        for (int i = 0; i < 500 && !std::filesystem::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~SshAgent() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::filesystem::path& socket() const { return socket_; }
    void add(const std::filesystem::path& key) {
        test::ScopedEnv env("SSH_AUTH_SOCK", socket_.string());
        ASSERT_EQ(test::run_program({"/usr/bin/ssh-add", "-q", key.string()}), 0);
    }

private:
    std::filesystem::path socket_;
    pid_t pid_ = -1;
};

class SshLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        K5_REQUIRE_PEER(SshdServer::unavailable_reason());
        server = std::make_unique<SshdServer>();
        server->trust_in(tmp / "known_hosts");
        SshSettings s;
        s.known_hosts_file = tmp / "known_hosts";
        manager = std::make_unique<SSHManager>(nullptr, s);
    }
    void TearDown() override {
        manager.reset();
        server.reset();
    }
    static SshLogin login_to(const SshdServer& sshd, AuthType auth = AuthType::Password) {
        SshLogin l;
        l.server_id = "server-" + std::to_string(sshd.port());
        l.name = "sshd " + std::to_string(sshd.port());
        l.host = "127.0.0.1";
        l.port = sshd.port();
        l.username = SshdServer::kUser;
        l.auth = auth;
        if (auth == AuthType::Password) l.password = SecretText(SshdServer::kPassword);
        return l;
    }
    std::string connect_error(const SshLogin& login) {
        return test::error_text([&] { manager->connect_login(login, sink); });
    }
    void expect_shell(const std::string& id) {
        manager->send_input(id, bytes("echo \"who=$(whoami) sum=$((40+2))\"\n"));
        EXPECT_TRUE(test::output_contains(sink, id, std::string("who=") + SshdServer::kUser + " sum=42"));
    }
    // A key file in the client's form, authorized on `sshd` (answers its path).
    std::filesystem::path key_file(SshdServer& sshd, const std::string& passphrase = "") {
        sshd.make_client_key(SshdServer::KeyForm::OpenSshEd25519, passphrase);
        auto file = tmp / ("key" + std::to_string(++keys));
        test::make_key_pair(file, SshdServer::KeyForm::OpenSshEd25519, passphrase);
        std::ofstream(sshd.dir() / "authorized_keys", std::ios::app) << test::read_file(file.string() + ".pub");
        return file;
    }

    test::TempDir tmp;
    test::RecordingSink sink;
    std::unique_ptr<SshdServer> server;
    std::unique_ptr<SSHManager> manager;
    int keys = 0;
};

TEST_F(SshLoginTest, AgentKeysLogInAndAnEmptyOrMissingAgentIsToldApart) {
    SshAgent agent(tmp.path());
    test::ScopedEnv env("SSH_AUTH_SOCK", agent.socket().string());
    EXPECT_EQ(connect_error(login_to(*server, AuthType::Agent)),
              "SSH error: Authentication failed: the SSH agent holds no keys");

    // A key the server does not know, then one it does: each identity is tried in turn.
    test::make_key_pair(tmp / "stranger", SshdServer::KeyForm::OpenSshEd25519);
    agent.add(tmp / "stranger");
    EXPECT_EQ(connect_error(login_to(*server, AuthType::Agent)),
              "SSH error: Authentication failed: Permission denied (publickey): the server accepted none of the "
              "agent's 1 key");
    agent.add(key_file(*server));
    expect_shell(manager->connect_login(login_to(*server, AuthType::Agent), sink));

    {
        test::ScopedEnv none("SSH_AUTH_SOCK", std::nullopt);
        EXPECT_EQ(connect_error(login_to(*server, AuthType::Agent)),
                  "SSH error: Authentication failed: no SSH agent is running (SSH_AUTH_SOCK is not set)");
    }
    test::ScopedEnv gone("SSH_AUTH_SOCK", (tmp / "no-agent.sock").string());
    EXPECT_EQ(
        connect_error(login_to(*server, AuthType::Agent))
            .rfind("SSH error: Authentication failed: no SSH agent is running at " + (tmp / "no-agent.sock").string(),
                   0),
        0u);
}

TEST_F(SshLoginTest, AgentForwardingLendsTheAgentToTheShellOnlyWhenOn) {
    SshAgent agent(tmp.path());
    test::ScopedEnv env("SSH_AUTH_SOCK", agent.socket().string());
    agent.add(key_file(*server));
    // ssh-add -l in the remote shell exits 0 when it lists the agent's keys, 2 when it finds no agent.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "forwarding on" : "forwarding off");
        SshLogin login = login_to(*server);
        login.agent_forwarding = on;
        std::string id = manager->connect_login(login, sink);
        manager->send_input(id, bytes("ssh-add -l >/dev/null 2>&1; echo \"agent-listed-$?\"\n"));
        EXPECT_TRUE(test::output_contains(sink, id, on ? "agent-listed-0" : "agent-listed-2"));
        manager->disconnect(id);
    }

    // Several programs at once each get a link of their own, and the session goes on after they end.
    SshLogin login = login_to(*server);
    login.agent_forwarding = true;
    std::string id = manager->connect_login(login, sink);
    manager->send_input(id, bytes("for i in 1 2 3 4; do ssh-add -l >/dev/null & done; wait; "
                                  "ssh-add -l >/dev/null; echo \"agent-again-$?\"\n"));
    EXPECT_TRUE(test::output_contains(sink, id, "agent-again-0"));
    expect_shell(id);
}

TEST_F(SshLoginTest, KeyFilesAreReadAtConnectTimeAndAskForTheirPassphrase) {
    SshLogin plain = login_to(*server, AuthType::KeyFile);
    plain.key_file = key_file(*server).string();
    expect_shell(manager->connect_login(plain, sink));

    SshLogin locked = login_to(*server, AuthType::KeyFile);
    locked.key_file = key_file(*server, "open sesame").string();
    EXPECT_EQ(connect_error(locked),
              "SSH error: Key passphrase required for server " + locked.server_id + ": " + locked.key_file);
    locked.key_passphrase = SecretText("wrong");
    EXPECT_EQ(connect_error(locked),
              "SSH error: Wrong key passphrase for server " + locked.server_id + ": " + locked.key_file);
    locked.key_passphrase = SecretText("open sesame");
    expect_shell(manager->connect_login(locked, sink));

    SshLogin missing = login_to(*server, AuthType::KeyFile);
    missing.key_file = (tmp / "absent").string();
    EXPECT_EQ(connect_error(missing), "SSH error: Failed to read key file: cannot read the key file " +
                                          missing.key_file + ": No such file or directory (os error 2)");
    missing.key_file.clear();
    EXPECT_EQ(connect_error(missing), "SSH error: Key file not set");
}

TEST_F(SshLoginTest, KeepAlivesNoticeAFrozenServer) {
    SshLogin login = login_to(*server);
    login.keep_alive_interval = 2;
    std::string id = manager->connect_login(login, sink);
    expect_shell(id);
    // Idle for several intervals: the keep-alives are answered and the session stays.
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_EQ(test::status_events(sink, id), 0);
    expect_shell(id);

    // Freeze the server and every process it started for our connection: the connection is taken for lost
    // within three intervals (the guard only stops a hang).
    auto frozen = process_tree(server->pid());
    for (pid_t p : frozen) ::kill(p, SIGSTOP);
    EXPECT_TRUE(test::eventually([&] { return test::status_events(sink, id) == 1; }, std::chrono::seconds(30)));
    for (pid_t p : frozen) ::kill(p, SIGCONT);
}

TEST_F(SshLoginTest, AChainOfTwoJumpHostsCarriesTerminalSftpAndForwards) {
    SshdServer middle, target;
    auto first_hop = std::make_shared<SshLogin>(login_to(*server));
    auto second_hop = std::make_shared<SshLogin>(login_to(middle, AuthType::KeyFile));
    second_hop->key_file = key_file(middle).string();
    second_hop->jump = first_hop;
    SshLogin end = login_to(target);
    end.jump = second_hop;

    // The hops and the target the user never saw are asked about, each under its own name.
    std::vector<Json> questions;
    sink.on_emit = [&](const std::string& name, const Json& payload) {
        if (name != "ssh-host-key-question") return;
        questions.push_back(payload);
        manager->answer_host_key(payload["question_id"].get<std::string>(), true);
    };
    std::string id = manager->connect_login(end, sink);
    expect_shell(id);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0]["port"], middle.port());
    EXPECT_EQ(questions[0]["jump_host"], true);
    EXPECT_EQ(questions[1]["port"], target.port());
    EXPECT_EQ(questions[1]["jump_host"], false);
    // Every hop's host key was checked and recorded under its own name.
    std::string known = test::read_file(tmp / "known_hosts");
    for (const auto* sshd : {server.get(), &middle, &target})
        EXPECT_NE(known.find("[127.0.0.1]:" + std::to_string(sshd->port()) + " ssh-ed25519 "), std::string::npos);

    auto sftp = get_sftp_session(*manager, id);
    bool found = false;
    for (const auto& e : sftp->list_dir("/")) found = found || e.name == "tmp";
    EXPECT_TRUE(found);

    // A forwarded connection from the target's side reaches the first sshd and reads its greeting.
    auto channel = manager->connection(id)->open_direct_tcpip("127.0.0.1", server->port(), "127.0.0.1", 0);
    std::string greeting;
    while (greeting.find('\n') == std::string::npos) {
        auto m = channel->next();
        ASSERT_TRUE(m);
        greeting.append(m->bytes.begin(), m->bytes.end());
    }
    EXPECT_EQ(greeting.rfind("SSH-2.0-OpenSSH", 0), 0u) << greeting;

    // A hop that refuses is named in the error.
    SshLogin refused = login_to(target);
    auto bad_hop = std::make_shared<SshLogin>(login_to(*server));
    bad_hop->password = SecretText("wrong");
    refused.jump = bad_hop;
    EXPECT_EQ(connect_error(refused), "SSH error: Failed to connect: through jump host '" + bad_hop->name +
                                          "': Authentication failed: Permission denied (password)");

    // The session ends cleanly, and its jump connections with it.
    manager->disconnect(id);
    EXPECT_TRUE(test::eventually([&] { return test::status_events(sink, id) <= 1; }));
}

// Once a session through a jump host ends, the jump host holds no login of ours, even while the session's
// SFTP client is still cached (it lives until logout).
TEST_F(SshLoginTest, AJumpHostKeepsNoLoginOnceItsSessionEnds) {
    SshdServer target;
    target.trust_in(tmp / "known_hosts");
    SshLogin end = login_to(target);
    end.jump = std::make_shared<SshLogin>(login_to(*server));
    const std::size_t before = process_tree(server->pid()).size();

    std::string id = manager->connect_login(end, sink);
    EXPECT_GT(process_tree(server->pid()).size(), before);
    EXPECT_FALSE(get_sftp_session(*manager, id)->list_dir("/").empty());
    manager->disconnect(id);
    EXPECT_TRUE(test::eventually([&] { return process_tree(server->pid()).size() == before; }))
        << process_tree(server->pid()).size() << " sshd processes, " << before << " before";
}

}  // namespace
}  // namespace k5
